#pragma once
// Grants the outcome of a rewarded video once the advertising service reports it watched to the
// end. The pending id is written by the reward button's IdSetter just before it asks for the video.
//
// Reward ids: 0 → 500 coins; 1 → the horse on display in the stable; 2 → the next level;
// 3 → 1500 coins, and the race's double-reward offer goes away so it pays once.
#include "platform/Registry.h"

namespace hr {

class RewardManager : public Component {
public:
    static inline Ref<RewardManager> Instance;

    // NOLINTNEXTLINE(bugprone-reserved-identifier): content sets it by this name
    int _ID = 0;

    void onCreate() override { Instance.reset(this); }

    // Called by the advertising service. The id is kept: another completed video without a new
    // request grants the same again.
    void OnEndRewardedAds();
    // Bound to reward buttons after their IdSetter's GetId: asks the service for a video whose
    // completion reaches the reward manager of that moment.
    void ShowRewardedVideo();

    static void reflect(TypeBuilder<RewardManager>& t) {
        t.field("_ID", &RewardManager::_ID)
            .method("OnEndRewardedAds", &RewardManager::OnEndRewardedAds)
            .method("ShowRewardedVideo", &RewardManager::ShowRewardedVideo);
    }
};

} // namespace hr
