#pragma once
// The player's choices from the settings panel, each kept in the preference store under its own
// key and read where it takes effect (the race, the desktop window, the input mapper). Every write
// goes through the store's own transaction, so a crash keeps what was chosen before it.
#include "platform/Prefs.h"

namespace hr {

struct PlayerSettings {
    enum class Steering { Buttons = 0, Tilt = 1 };
    enum class RunMode { Hold = 0, Toggle = 1 };
    enum class View { Chase = 0, Follow = 1 };

    static constexpr const char* kSteering = "steering";                // int, a Steering
    static constexpr const char* kTiltSensitivity = "tilt_sensitivity"; // float, gain on the reading
    static constexpr const char* kTiltCentre = "tilt_centre";           // float, the reading taken as level
    static constexpr const char* kRunMode = "run_mode";                 // int, a RunMode
    static constexpr const char* kCamera = "camera_view";               // int, a View
    static constexpr const char* kAnisotropy = "anisotropy"; // int, 0 (the renderer picks), 1 (off), 4 or 16
    static constexpr const char* kFullscreen = "fullscreen"; // int, 0 or 1
    // int, the 3D scene's resolution in percent of the window's: 0 (the renderer picks), 100, 75, 50
    static constexpr const char* kRenderScale = "render_scale";

    static constexpr float kMinSensitivity = 0.25f;
    static constexpr float kMaxSensitivity = 3.0f;
    static constexpr int kAnisotropySteps[] = {0, 1, 4, 16};
    static constexpr int kRenderScaleSteps[] = {0, 100, 75, 50};

    // Reading clamps what a damaged or hand-edited store holds into the range the game uses.
    static Steering steering(Prefs& p) {
        return p.getInt(kSteering, 0) == 1 ? Steering::Tilt : Steering::Buttons;
    }
    static RunMode runMode(Prefs& p) { return p.getInt(kRunMode, 0) == 1 ? RunMode::Toggle : RunMode::Hold; }
    static View view(Prefs& p) { return p.getInt(kCamera, 0) == 1 ? View::Follow : View::Chase; }
    static bool fullscreen(Prefs& p) { return p.getInt(kFullscreen, 0) != 0; }
    static float sensitivity(Prefs& p);
    static float tiltCentre(Prefs& p);
    // One of kAnisotropySteps; absent (or not a step) leaves it to the renderer.
    static int anisotropy(Prefs& p);
    // The next step after `current`, wrapping.
    static int nextAnisotropy(int current);
    // One of kRenderScaleSteps; absent (or not a step) leaves it to the renderer.
    static int renderScale(Prefs& p);
    static int nextRenderScale(int current);

    // The tilt reading the game steers by: the device's sideways reading, levelled by the stored
    // centre and scaled by the sensitivity.
    static float steeringTilt(Prefs& p, float raw) { return (raw - tiltCentre(p)) * sensitivity(p); }
};

} // namespace hr
