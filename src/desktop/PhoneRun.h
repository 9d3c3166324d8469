#pragma once
// The pieces that make the desktop game behave as the phone build does (--phone): the window's
// shape, the mouse as a single touch finger, the accelerometer as the tilt reading, Back, and the
// app going to the background and coming back.
#include <SDL.h>

#include <functional>
#include <memory>

#include "platform/Math.h"

namespace hr {
class Engine;
}

namespace hr::desktop {

class InputMapper;

// A 6.1-inch phone's 9:19.5 screen in points, held upright (390 x 845) or on its side.
glm::ivec2 phoneWindowSize(bool landscape);

// A left-button mouse event as the one finger of a touch screen (other mouse events: none, a phone
// has no hovering pointer). `window` is the logical window size the finger's 0..1 place is taken of.
bool mouseAsFinger(const SDL_Event& mouse, glm::vec2 window, SDL_Event& finger);

// Back (Escape, the Android back key) outside a race: the topmost open panel's back or close
// button is clicked. False when there is none (the main panel, the splash's notice).
bool backInMenus(Engine& engine);

// The accelerometer, as the engine reads it: in units of gravity, so a phone lying flat reads about
// (0, 0, -1). Empty when the device has none (a desktop).
class Accelerometer {
public:
    Accelerometer();
    ~Accelerometer();
    Accelerometer(const Accelerometer&) = delete;
    Accelerometer& operator=(const Accelerometer&) = delete;
    bool present() const { return sensor_ != nullptr; }
    // The latest reading into `g`; false (g untouched) without a sensor.
    bool read(glm::vec3& g) const;

private:
    SDL_Sensor* sensor_ = nullptr;
};

// The app sent to the background and brought back, as a phone does with it: going away lets go of
// everything held, pauses a race in progress and silences the sound, and the loop stops drawing
// (the system takes the surface); coming back resumes sound and drawing, and resumes the race if
// going away was what paused it (a race the player had paused stays paused).
class AppLifecycle {
public:
    AppLifecycle(Engine& engine, InputMapper& mapper, std::function<void(bool paused)> pauseSound)
        : engine_(engine), mapper_(mapper), pauseSound_(std::move(pauseSound)) {}
    // True when the event was one of the app's own (background, foreground, low memory...).
    bool handle(const SDL_Event& e);
    bool inBackground() const { return background_; }

private:
    Engine& engine_;
    InputMapper& mapper_;
    std::function<void(bool)> pauseSound_;
    bool background_ = false;
    bool pausedRace_ = false;
};

} // namespace hr::desktop
