/*
 * Compares the stored display choices with the values last applied and calls the window or
 * renderer on a difference, so an unchanged frame leaves both alone.
 */
#include "desktop/DisplaySettings.h"

#include "desktop/SceneRenderer.h"
#include "desktop/Window.h"
#include "frontend/PlayerSettings.h"

namespace hr::desktop {

void DisplaySettings::apply(Prefs& prefs, Window& window, SceneRenderer& renderer, bool toggled) {
    if (toggled) {
        window.toggleFullscreen();
        prefs.setInt(PlayerSettings::kFullscreen, window.fullscreen() ? 1 : 0);
    }
    const int full = PlayerSettings::fullscreen(prefs) ? 1 : 0;
    // Adopting the stored mode as already applied keeps a fixed run's window as it is until a
    // later change.
    if (appliedFullscreen_ < 0 && fixedFullscreen_) appliedFullscreen_ = full;
    if (full != appliedFullscreen_) {
        appliedFullscreen_ = full;
        // After F11 the window already matches; flipping without this test would undo the key
        // press.
        if (window.fullscreen() != (full == 1)) window.toggleFullscreen();
    }
    const int aniso = PlayerSettings::anisotropy(prefs);
    if (!fixedAnisotropy_ && aniso != appliedAnisotropy_) {
        appliedAnisotropy_ = aniso;
        renderer.setAnisotropy(aniso == 0 ? SceneRenderer::defaultAnisotropy() : float(aniso));
    }
    const int percent = PlayerSettings::renderScale(prefs);
    if (!fixedRenderScale_ && percent != appliedRenderScale_) {
        appliedRenderScale_ = percent;
        // Zero means the renderer's default; 75 becomes 0.75.
        renderer.setRenderScale(percent == 0 ? SceneRenderer::defaultRenderScale() : float(percent) / 100.0f);
    }
}

} // namespace hr::desktop
