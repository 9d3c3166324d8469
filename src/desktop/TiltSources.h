#pragma once
// Where the desktop game's tilt reading comes from when the player steers by tilt, in this order:
// the device's own accelerometer (a phone), a game controller's accelerometer (SDL's controller
// sensors), the left stick of a controller without one, and otherwise the mouse's horizontal place
// in the window. Sensors are levelled by the stored centre (recentring); a stick springs back and
// the window's middle is level, so those two are not. All are scaled by the sensitivity.
#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/Math.h"

namespace hr {
class Prefs;
}

namespace hr::desktop {

class Accelerometer;

enum class TiltSource { None, Device, ControllerSensor, Stick, Mouse };

const char* tiltSourceName(TiltSource s);

// The mouse's horizontal place as a sideways reading: -1 g at the left edge, +1 g at the right.
float mouseTilt(float x, float windowWidth);

// A raw reading from `source` as the engine is given it: levelled (sensors only) and scaled.
glm::vec3 levelledTilt(TiltSource source, glm::vec3 raw, float centre, float sensitivity);

class TiltSources {
public:
    // `deviceSensor`: look for the device's own accelerometer (the phone-shaped run).
    explicit TiltSources(bool deviceSensor);
    ~TiltSources();
    TiltSources(const TiltSources&) = delete;
    TiltSources& operator=(const TiltSources&) = delete;

    // Controllers coming and going.
    void handle(const SDL_Event& e);

    // This frame's reading from the first source there is. The stick and the mouse count only
    // when `steeringByTilt` (otherwise they are the menus' and the turn keys'); a sensor always
    // does. None leaves `raw` untouched.
    TiltSource read(bool steeringByTilt, glm::vec2 mouse, glm::vec2 window, glm::vec3& raw) const;

    // The same, levelled and scaled by the player's stored settings, onto `out`.
    TiltSource reading(Prefs& prefs, glm::vec2 mouse, glm::vec2 window, glm::vec3& out) const;

private:
    void rescan();

    std::unique_ptr<Accelerometer> device_;
    std::vector<SDL_GameController*> pads_;
};

} // namespace hr::desktop
