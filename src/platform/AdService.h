#pragma once
// The advertising service as the game sees it: is it there, show an interstitial, play a
// rewarded video and report whether it was watched to the end.
#include <functional>

namespace hr {

class AdService {
public:
    virtual ~AdService() = default;
    // Whether the service's instance exists (an absent service is skipped by every caller).
    virtual bool exists() const = 0;
    virtual void showInterstitial() = 0;
    // Plays a rewarded video; `onComplete` runs only when it was watched to the end.
    virtual void showRewarded(std::function<void()> onComplete) = 0;
    virtual int interstitialsRequested() const = 0;
    virtual int rewardedRequested() const = 0;
};

// The headless service: outcomes chosen up front, so every path can be driven by a flag.
class ScriptedAdService : public AdService {
public:
    enum class Outcome { Complete, Skip, Fail, Absent };
    explicit ScriptedAdService(Outcome outcome = Outcome::Complete) : outcome_(outcome) {}

    void setOutcome(Outcome o) { outcome_ = o; }
    Outcome outcome() const { return outcome_; }
    bool exists() const override { return outcome_ != Outcome::Absent; }
    void showInterstitial() override { ++interstitials_; }
    void showRewarded(std::function<void()> onComplete) override {
        ++rewarded_;
        if (outcome_ == Outcome::Complete && onComplete) onComplete();
    }
    int interstitialsRequested() const override { return interstitials_; }
    int rewardedRequested() const override { return rewarded_; }

private:
    Outcome outcome_;
    int interstitials_ = 0;
    int rewarded_ = 0;
};

} // namespace hr
