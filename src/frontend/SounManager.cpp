/*
 * Keeps the two volume sliders, the two audio sources and the stored volumes in step. onStart sets
 * the initial values, full on the first load of a run and from the store afterwards. While
 * enabled, slider changes pass through changeVolume and changeVolumeVFX, which write the store and
 * then the source.
 */
#include "frontend/SounManager.h"

#include "platform/Engine.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void SounManager::onEnable() {
    // Each change hands on the slider's current value: what the player sees is what is stored.
    if (volume_bgMusic_slider)
        volume_bgMusic_slider->onValueChanged.addListener([this](float) {
            if (volume_bgMusic_slider) changeVolume(volume_bgMusic_slider->value());
        });
    if (volume_vfx_slider)
        volume_vfx_slider->onValueChanged.addListener([this](float) {
            if (volume_vfx_slider) changeVolumeVFX(volume_vfx_slider->value());
        });
}

// Pairs with onEnable: without the removal, each re-enable would add another listener holding
// this.
void SounManager::onDisable() {
    // Only listeners added at run time go; the scene data's bindings stay on the sliders.
    if (volume_bgMusic_slider) volume_bgMusic_slider->onValueChanged.removeAllListeners();
    if (volume_vfx_slider) volume_vfx_slider->onValueChanged.removeAllListeners();
}

void SounManager::onStart() {
    // Held in memory rather than in the store, so it lasts only for the run.
    if (GlobelScript::first_timeLoad) {
        // Every run of the game starts loud, whatever an earlier run stored.
        if (volume_bgMusic_slider) {
            volume_bgMusic_slider->setValue(volume_bgMusic_slider->maxValue);
            if (main_menuSound) main_menuSound->setVolume(volume_bgMusic_slider->maxValue);
        }
        if (volume_vfx_slider) {
            volume_vfx_slider->setValue(volume_vfx_slider->maxValue);
            if (vfxsound) vfxsound->setVolume(volume_vfx_slider->maxValue);
        }
        GlobelScript::first_timeLoad = false;
        // Stores what the source reports, so a missing source skips this write.
        if (main_menuSound) prefs().setFloat(PrefKeys::kVolume, main_menuSound->volume());
        if (vfxsound) prefs().setFloat(PrefKeys::kVfxVolume, vfxsound->volume());
    } else {
        if (volume_bgMusic_slider) {
            // The fallback is 0, so a missing key asks for silence, not full volume.
            volume_bgMusic_slider->setValue(prefs().getFloat(PrefKeys::kVolume, 0.0f));
            if (main_menuSound) main_menuSound->setVolume(volume_bgMusic_slider->value());
        }
        if (volume_vfx_slider) {
            volume_vfx_slider->setValue(prefs().getFloat(PrefKeys::kVfxVolume, 0.0f));
            if (vfxsound) vfxsound->setVolume(volume_vfx_slider->value());
        }
    }
}

void SounManager::ButtonClick() {
    if (button_clicked.empty() || !vfxsound) {
        debugLog("sound settings: no click sound or no effects source");
        return;
    }
    // The empty check above guarantees at least one clip to draw from.
    int i = random().range(0, static_cast<int>(button_clicked.size()));
    vfxsound->playOneShot(button_clicked[i], 1.0f);
}

// The store is written even without a source, so the choice is kept for later loads.
void SounManager::changeVolume(float sliderValue) {
    prefs().setFloat(PrefKeys::kVolume, sliderValue);
    if (main_menuSound) main_menuSound->setVolume(sliderValue);
}

void SounManager::changeVolumeVFX(float sliderValue) {
    prefs().setFloat(PrefKeys::kVfxVolume, sliderValue);
    if (vfxsound) vfxsound->setVolume(sliderValue);
}

} // namespace hr
