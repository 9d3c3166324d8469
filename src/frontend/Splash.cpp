#include "frontend/Splash.h"

#include <algorithm>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void Splash::onEnable() {
    if (versionTxt) versionTxt->text = "V " + AppServices::version();
    if (prefs().getInt(PrefKeys::kPrivacy, 0) != 0) {
        startRoutine(LoadAsyncScene(1));
        return;
    }
    if (pre) pre->setActive(true);
    if (loadingPanel) loadingPanel->setActive(false);
    // Written when the notice is shown, not when it is confirmed: leaving the game with the
    // notice open does not bring it back.
    prefs().setInt(PrefKeys::kPrivacy, 1);
}

void Splash::okbtn() {
    if (loadingPanel) loadingPanel->setActive(true);
    startRoutine(LoadAsyncScene(1));
    if (pre) pre->setActive(false);
}

void Splash::ContinueLoadScene() {
    if (asyncLoad) asyncLoad->allowActivation = true;
}

Routine Splash::LoadAsyncScene(int index) {
    if (loadingPanel) loadingPanel->setActive(true);
    asyncLoad = engine().scenes().loadAsync(index);
    asyncLoad->allowActivation = false;
    while (!asyncLoad->isDone()) {
        if (asyncLoad->failed()) {
            // Already reported by the scene manager; waiting on would spin for ever.
            debugLog("splash: loading scene " + std::to_string(index) + " failed");
            co_return;
        }
        // The load stops at 0.9 while the gate is closed: that is a full bar.
        float progress = asyncLoad->progress();
        if (fillBar) fillBar->setFillAmount(std::clamp(progress / 0.9f, 0.0f, 1.0f));
        if (progress >= 0.9f) {
            if (loadingPanel) loadingPanel->setActive(false);
            ContinueLoadScene();
        }
        co_await nextFrame();
    }
}

} // namespace hr
