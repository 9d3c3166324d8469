/*
 * Interstitial requests go through a pacer that uses up a grace count and then enforces a gap
 * since the last ad shown, while the scripted service turns its preset outcome into counters and
 * callbacks. admit() counts a request and judges it; noteShown() must follow once the ad is really
 * shown, as it starts the interval.
 */
#include "platform/AdService.h"

#include "platform/Prefs.h"
#include "platform/Saturating.h"

namespace hr {

bool AdPacer::admit() {
    if (!pacing_.enabled) return true;
    int before;
    if (store_) {
        // The count before this request is the one compared: with graceRequests 2, requests see 0,
        // 1 and 2, and the third passes.
        before = store_->getInt(AdPacing::kRequestsKey, 0);
        store_->setInt(AdPacing::kRequestsKey, saturatingAdd(before, 1));
    } else {
        before = requestsWithoutStore_;
        requestsWithoutStore_ = saturatingAdd(requestsWithoutStore_, 1);
    }
    if (before < pacing_.graceRequests) return false;
    // The first ad has no earlier one to wait for, and a gap of exactly the minimum passes.
    if (now_ && lastShown_ && now_() - *lastShown_ < double(pacing_.minIntervalSeconds)) return false;
    return true;
}

void AdPacer::noteShown() {
    if (now_) lastShown_ = now_();
}

void ScriptedAdService::showInterstitial() {
    ++interstitials_;
    // Leaves before the pacer, so no grace request is used up.
    if (outcome_ == Outcome::Absent) return;
    // The request counts towards the grace races even when the ad then fails to load.
    if (!pacer_.admit() || outcome_ == Outcome::Fail) return;
    pacer_.noteShown();
    ++interstitialsShown_;
}

void ScriptedAdService::showRewarded(std::function<void()> onComplete) {
    ++rewarded_;
    if (outcome_ != Outcome::Complete) return;
    ++rewardedCompleted_;
    if (onComplete) onComplete();
}

std::optional<ScriptedAdService::Outcome> adOutcomeFromName(std::string_view name) {
    using O = ScriptedAdService::Outcome;
    if (name == "complete") return O::Complete;
    if (name == "skip") return O::Skip;
    if (name == "fail") return O::Fail;
    if (name == "absent") return O::Absent;
    return std::nullopt;
}

const char* adOutcomeName(ScriptedAdService::Outcome outcome) {
    switch (outcome) {
    case ScriptedAdService::Outcome::Complete:
        return "complete";
    case ScriptedAdService::Outcome::Skip:
        return "skip";
    case ScriptedAdService::Outcome::Fail:
        return "fail";
    case ScriptedAdService::Outcome::Absent:
        return "absent";
    }
    return "complete";
}

} // namespace hr
