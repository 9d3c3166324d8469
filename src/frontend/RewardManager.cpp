/*
 * Pays out a reward by _ID after a video completes. ShowRewardedVideo passes the service a
 * callback, which calls OnEndRewardedAds on the current Instance; that looks up the receiving
 * component in the scene and grants nothing if it is absent.
 */
#include "frontend/RewardManager.h"

#include "frontend/HorseSelection.h"
#include "frontend/LevelSelection.h"
#include "frontend/TotalCurrency.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/RaceResults.h"

namespace hr {

void RewardManager::OnEndRewardedAds() {
    switch (_ID) {
    case 0:
        if (auto* wallet = scene().findComponent<TotalCurrency>()) wallet->AddCurrency(500);
        break;
    case 1:
        if (auto* stable = scene().findComponent<HorseSelection>()) stable->buyHorseReward();
        break;
    case 2:
        if (auto* levels = scene().findComponent<LevelSelection>()) levels->unlockWithReward();
        break;
    case 3:
        if (auto* wallet = scene().findComponent<TotalCurrency>()) {
            wallet->AddCurrency(1500);
            if (auto* results = scene().findComponent<RaceResults>()) results->addCoins(1500);
            // Reached only when a wallet was found, so the offer stays up if nothing was paid.
            if (GameManager::inst && GameManager::inst->doublereward)
                GameManager::inst->doublereward->setActive(false);
        }
        break;
    default:
        break;
    }
}

void RewardManager::ShowRewardedVideo() {
    if (!ads().exists()) {
        debugLog("rewarded video: no advertising service");
        return;
    }
    // No this is captured, so a late callback does not depend on this component still existing.
    ads().showRewarded([] {
        if (Instance) Instance->OnEndRewardedAds();
    });
}

} // namespace hr
