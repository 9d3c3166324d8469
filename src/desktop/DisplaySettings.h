#pragma once
// The settings panel's display choices put to the window and the renderer: the stored window mode,
// texture filtering and scene resolution are applied whenever they change (the panel writes them at
// once), and F11 flips the window and stores the new mode. What the command line asked for wins for
// the run.
namespace hr {
class Prefs;
}

namespace hr::desktop {

class Window;
class SceneRenderer;

class DisplaySettings {
public:
    // `fixedFullscreen`: --fullscreen given, or a hidden window (screenshots), so the stored window
    // mode is left alone until the player changes it; `fixedAnisotropy`: --anisotropy given;
    // `fixedRenderScale`: --render-scale given.
    DisplaySettings(bool fixedFullscreen, bool fixedAnisotropy, bool fixedRenderScale)
        : fixedFullscreen_(fixedFullscreen), fixedAnisotropy_(fixedAnisotropy),
          fixedRenderScale_(fixedRenderScale) {}

    // Once a frame. `toggled`: F11 was pressed since the last frame.
    void apply(Prefs& prefs, Window& window, SceneRenderer& renderer, bool toggled);

private:
    bool fixedFullscreen_;
    bool fixedAnisotropy_;
    bool fixedRenderScale_;
    int appliedFullscreen_ = -1; // the stored mode last applied; -1 before the first frame
    int appliedAnisotropy_ = -1;
    int appliedRenderScale_ = -1;
};

} // namespace hr::desktop
