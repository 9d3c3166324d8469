#include "frontend/LevelSelection.h"

#include "platform/Engine.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void LevelSelection::onEnable() {
    LockImages();
    ButtonInteractable();
}

void LevelSelection::LockImages() {
    for (size_t i = 0; i < lockImages.size(); ++i) {
        Image* lock = lockImages[i].get();
        if (!lock) continue;
        int unlocked = PlayerPrefsManager::UnlockedLevel(prefs());
        int level = static_cast<int>(i);
        lock->setEnabled(level > unlocked);
        Transform* marker = lock->transform().child(0);
        if (!marker) {
            debugLog("level selection: lock image " + std::to_string(i) + " has no marker child");
            continue;
        }
        marker->sceneObject().setActive(level - 1 == unlocked); // unlocked may be INT_MAX
    }
}

void LevelSelection::ButtonInteractable() {
    for (size_t i = 0; i < levelBtn.size(); ++i)
        if (levelBtn[i])
            levelBtn[i]->interactable = static_cast<int>(i) <= PlayerPrefsManager::UnlockedLevel(prefs());
}

void LevelSelection::GlowImages(int curnt) {
    for (size_t i = 0; i < glowImages.size(); ++i)
        if (glowImages[i]) glowImages[i]->sceneObject().setActive(static_cast<int>(i) == curnt);
}

void LevelSelection::LevelSelect(int no) {
    PlayerPrefsManager::setCurrentLevel(no);
    debugLog("level selected: " + std::to_string(no));
    if (play) play->setActive(true);
    GlowImages(no);
}

void LevelSelection::PlayGame() {
    // A second press while the bar runs would start a second clock whose end closes the first
    // one's gate for good; the running load already leads to the race.
    if (is_loading) return;
    is_loading = true;
    startRoutine(LoadScene(2));
}

void LevelSelection::unlockWithReward() {
    PlayerPrefsManager::setUnlockedLevel(prefs(),
                                         saturatingAdd(PlayerPrefsManager::UnlockedLevel(prefs()), 1));
    LockImages();
    ButtonInteractable();
}

Routine LevelSelection::LoadScene(int index) {
    if (loadingPanel) loadingPanel->setActive(true);
    auto load = engine().scenes().loadAsync(index);
    load->allowActivation = false;
    // The bar is the clock; one left full by the scene data would end it before the gate opens.
    if (loadingFill && loadingFill->fillAmount() == 1.0f) loadingFill->setFillAmount(0.0f);
    float fill = 0.0f; // stands in for a missing bar
    for (;;) {
        if (loadingFill) fill = loadingFill->fillAmount();
        if (fill == 1.0f || !is_loading) co_return;
        fill += clock().deltaTime() * 0.1f;
        if (fill >= 1.0f) {
            is_loading = false;
            fill = 0.0f;
            load->allowActivation = true;
        }
        if (loadingFill) loadingFill->setFillAmount(fill);
        co_await nextFrame();
    }
}

} // namespace hr
