#pragma once
// The level panel: one button per level, locks above the highest unlocked level, a marker on the
// first locked one, a glow on the chosen one, and the play button that loads the race behind a
// loading bar that fills over ten seconds.
#include <vector>

#include "platform/Image.h"
#include "platform/Registry.h"
#include "platform/Slider.h"

namespace hr {

class LevelSelection : public Component {
public:
    std::vector<Ref<Image>> glowImages; // one per level, shown on the chosen level only
    Ref<SceneObject> play;              // hidden until a level is chosen

    void onEnable() override;

    void LevelSelect(int no);
    void PlayGame();
    // Reward id 2: opens the next level.
    void unlockWithReward();

    static void reflect(TypeBuilder<LevelSelection>& t) {
        t.field("loadingPanel", &LevelSelection::loadingPanel)
            .field("loadingFill", &LevelSelection::loadingFill)
            .field("levelBtn", &LevelSelection::levelBtn)
            .field("lockImages", &LevelSelection::lockImages)
            .field("glowImages", &LevelSelection::glowImages)
            .field("play", &LevelSelection::play)
            .method("LevelSelect", &LevelSelection::LevelSelect)
            .method("PlayGame", &LevelSelection::PlayGame)
            .method("unlockWithReward", &LevelSelection::unlockWithReward);
    }

private:
    void LockImages();
    void ButtonInteractable();
    void GlowImages(int curnt);
    Routine LoadScene(int index);

    Ref<SceneObject> loadingPanel;
    Ref<Image> loadingFill; // its fill amount is the loading clock
    bool is_loading = false;
    std::vector<Ref<Button>> levelBtn;
    std::vector<Ref<Image>> lockImages; // each with a child: the marker of the first locked level
};

} // namespace hr
