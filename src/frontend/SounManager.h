#pragma once
// The menu's sound settings: two sliders tied to the music and effects sources and to the stored
// volumes the race reads, and the click sound of the menu buttons.
#include <memory>
#include <vector>

#include "platform/AudioClip.h"
#include "platform/AudioSource.h"
#include "platform/Registry.h"
#include "platform/Slider.h"

namespace hr {

class SounManager : public Component {
public:
    static inline Ref<SounManager> instance;

    Ref<AudioSource> main_menuSound;
    Ref<AudioSource> vfxsound;
    std::vector<std::shared_ptr<AudioClip>> button_clicked; // one is drawn per click
    Ref<Slider> volume_bgMusic_slider;
    Ref<Slider> volume_vfx_slider;

    void onCreate() override { instance.reset(this); }
    void onEnable() override;
    void onDisable() override;
    void onStart() override;

    void ButtonClick();

    static void reflect(TypeBuilder<SounManager>& t) {
        t.field("main_menuSound", &SounManager::main_menuSound)
            .field("vfxsound", &SounManager::vfxsound)
            .field("button_clicked", &SounManager::button_clicked)
            .field("volume_bgMusic_slider", &SounManager::volume_bgMusic_slider)
            .field("volume_vfx_slider", &SounManager::volume_vfx_slider)
            .method("ButtonClick", &SounManager::ButtonClick);
    }

private:
    void changeVolume(float sliderValue);
    void changeVolumeVFX(float sliderValue);
};

} // namespace hr
