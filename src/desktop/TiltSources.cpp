/*
 * Picks one tilt reading out of several possible inputs and applies the player's settings to it.
 * read() tries the sources in a fixed order and reports which one answered; reading() then passes
 * the raw value through levelledTilt(). Both work on the controllers held open in pads_, which
 * rescan() rebuilds at construction and on controller events, so those events have to reach
 * handle().
 */
#include "desktop/TiltSources.h"

#include <algorithm>
#include <cmath>

#include "desktop/PhoneRun.h"
#include "frontend/PlayerSettings.h"

namespace hr::desktop {

namespace {
constexpr float kStickDeadZone = 0.15f;
}

const char* tiltSourceName(TiltSource s) {
    switch (s) {
    case TiltSource::Device:
        return "accelerometer";
    case TiltSource::ControllerSensor:
        return "controller accelerometer";
    case TiltSource::Stick:
        return "left stick";
    case TiltSource::Mouse:
        return "mouse";
    default:
        return "none";
    }
}

float mouseTilt(float x, float windowWidth) {
    // Negated so that a NaN width fails the test as well; the answer is then level.
    if (!(windowWidth > 0.0f) || !std::isfinite(x)) return 0.0f;
    // In a window 800 wide, x = 600 gives 0.5; a pointer outside the window is held to the edge.
    return std::clamp(2.0f * x / windowWidth - 1.0f, -1.0f, 1.0f);
}

glm::vec3 levelledTilt(TiltSource source, glm::vec3 raw, float centre, float sensitivity) {
    const bool sensor = source == TiltSource::Device || source == TiltSource::ControllerSensor;
    // Only the sideways part is levelled and scaled; y and z pass through.
    raw.x = (raw.x - (sensor ? centre : 0.0f)) * sensitivity;
    return raw;
}

TiltSources::TiltSources(bool deviceSensor) {
    if (deviceSensor) device_ = std::make_unique<Accelerometer>();
    rescan();
}

TiltSources::~TiltSources() {
    for (SDL_GameController* p : pads_)
        SDL_GameControllerClose(p);
}

void TiltSources::rescan() {
    // SDL counts opens, so holding our own handles beside the input mapper's is fine.
    for (SDL_GameController* p : pads_)
        SDL_GameControllerClose(p);
    // The handles were just closed, so they must go before any new ones are added.
    pads_.clear();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c) continue;
        if (SDL_GameControllerHasSensor(c, SDL_SENSOR_ACCEL))
            SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_ACCEL, SDL_TRUE);
        pads_.push_back(c);
    }
}

void TiltSources::handle(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) rescan();
}

TiltSource TiltSources::read(bool steeringByTilt, glm::vec2 mouse, glm::vec2 window, glm::vec3& raw) const {
    if (device_ && device_->read(raw)) return TiltSource::Device;
    for (SDL_GameController* pad : pads_) {
        float v[3] = {0, 0, 0};
        if (SDL_GameControllerIsSensorEnabled(pad, SDL_SENSOR_ACCEL) &&
            SDL_GameControllerGetSensorData(pad, SDL_SENSOR_ACCEL, v, 3) == 0) {
            // SDL reports metres per second squared; this makes it g, as for the mouse.
            raw = glm::vec3(v[0], v[1], v[2]) / SDL_STANDARD_GRAVITY;
            return TiltSource::ControllerSensor;
        }
    }
    if (!steeringByTilt) return TiltSource::None;
    if (!pads_.empty()) {
        // The axis goes down to -32768, slightly past -1 after the division, hence the clamp
        // below.
        float x = float(SDL_GameControllerGetAxis(pads_.front(), SDL_CONTROLLER_AXIS_LEFTX)) / 32767.0f;
        raw = {std::fabs(x) < kStickDeadZone ? 0.0f : std::clamp(x, -1.0f, 1.0f), 0.0f, -1.0f};
        return TiltSource::Stick;
    }
    if (mouse.x < 0.0f) return TiltSource::None; // no pointer has been seen yet
    raw = {mouseTilt(mouse.x, window.x), 0.0f, -1.0f};
    return TiltSource::Mouse;
}

TiltSource TiltSources::reading(Prefs& prefs, glm::vec2 mouse, glm::vec2 window, glm::vec3& out) const {
    const bool tilt = PlayerSettings::steering(prefs) == PlayerSettings::Steering::Tilt;
    glm::vec3 raw;
    TiltSource s = read(tilt, mouse, window, raw);
    // With None there is nothing to level, and out keeps the caller's value.
    if (s != TiltSource::None)
        out = levelledTilt(s, raw, PlayerSettings::tiltCentre(prefs), PlayerSettings::sensitivity(prefs));
    return s;
}

} // namespace hr::desktop
