#pragma once
// The advertising service as the game sees it: is it there, show an interstitial, play a
// rewarded video and report whether it was watched to the end.
//
// How often interstitials really reach the player is the service's own business, not the race's:
// the race asks after every end that calls for one, and an AdPacer held by the service decides.
// The defaults of AdPacing are what a player gets: nothing in the first two races of a fresh
// preference store, and never two interstitials within 120 s of real time. Rewarded videos are
// asked for by the player and are never held back.
#include <functional>
#include <optional>
#include <string_view>

namespace hr {

class Prefs;

struct AdPacing {
    // When false every request is shown: the headless default, so tests see each request land.
    bool enabled = true;
    // Interstitial requests held back in a fresh store. Races are counted by the requests they
    // make (each race end asks at most once), kept in the store under kRequestsKey so a restart
    // does not hand a new player an ad in the first races again, and erased with the store.
    int graceRequests = 2;
    // Least real time, in seconds, from one interstitial shown to the next.
    float minIntervalSeconds = 120.0f;

    static constexpr const char* kRequestsKey = "ads_interstitial_requests";

    static AdPacing off() {
        AdPacing p;
        p.enabled = false;
        return p;
    }
};

// Decides which interstitial requests are shown. Real time comes from a time source the owner
// hands in (the engine's unscaled clock: a paused or slowed race still lets the interval pass).
class AdPacer {
public:
    using TimeSource = std::function<double()>; // seconds of real time since the run began

    explicit AdPacer(AdPacing pacing = AdPacing::off()) : pacing_(pacing) {}

    void setPacing(AdPacing pacing) { pacing_ = pacing; }
    const AdPacing& pacing() const { return pacing_; }
    // Where the grace count lives; without a store it is kept for this process only.
    void setStore(Prefs* store) { store_ = store; }
    // Without a time source the interval rule cannot be judged and is not applied.
    void setTimeSource(TimeSource now) { now_ = std::move(now); }

    // Counts one request; true when it may be shown now.
    bool admit();
    // A request that was shown starts the interval.
    void noteShown();

private:
    AdPacing pacing_;
    Prefs* store_ = nullptr;
    TimeSource now_;
    int requestsWithoutStore_ = 0;
    std::optional<double> lastShown_;
};

class AdService {
public:
    virtual ~AdService() = default;
    // Whether the service's instance exists (an absent service is skipped by every caller).
    virtual bool exists() const = 0;
    // A request: counted always, shown when the service's pacing lets it through.
    virtual void showInterstitial() = 0;
    // Plays a rewarded video; `onComplete` runs once, and only when it was watched to the end.
    // A skipped or failed video makes no call.
    virtual void showRewarded(std::function<void()> onComplete) = 0;
    virtual int interstitialsRequested() const = 0;
    virtual int interstitialsShown() const = 0;
    virtual int rewardedRequested() const = 0;
    virtual int rewardedCompleted() const = 0;
};

// The headless service: outcomes chosen up front, so every path can be driven by a flag.
// Complete: interstitials are shown, rewarded videos are watched to the end. Skip: interstitials
// are shown (and closed), rewarded videos are closed early. Fail: nothing loads, nothing is shown.
// Absent: there is no service. Pacing is off unless asked for.
class ScriptedAdService : public AdService {
public:
    enum class Outcome { Complete, Skip, Fail, Absent };
    explicit ScriptedAdService(Outcome outcome = Outcome::Complete, AdPacing pacing = AdPacing::off())
        : outcome_(outcome), pacer_(pacing) {}

    void setOutcome(Outcome o) { outcome_ = o; }
    Outcome outcome() const { return outcome_; }
    AdPacer& pacer() { return pacer_; }

    bool exists() const override { return outcome_ != Outcome::Absent; }
    void showInterstitial() override;
    void showRewarded(std::function<void()> onComplete) override;
    int interstitialsRequested() const override { return interstitials_; }
    int interstitialsShown() const override { return interstitialsShown_; }
    int rewardedRequested() const override { return rewarded_; }
    int rewardedCompleted() const override { return rewardedCompleted_; }

private:
    Outcome outcome_;
    AdPacer pacer_;
    int interstitials_ = 0;
    int interstitialsShown_ = 0;
    int rewarded_ = 0;
    int rewardedCompleted_ = 0;
};

// The names of `--ads complete|skip|fail|absent`; nullopt for anything else.
std::optional<ScriptedAdService::Outcome> adOutcomeFromName(std::string_view name);
const char* adOutcomeName(ScriptedAdService::Outcome outcome);

} // namespace hr
