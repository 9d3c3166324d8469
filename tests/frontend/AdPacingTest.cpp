// Interstitial pacing of the advertising service, and the race's requests reaching it.
#include <gtest/gtest.h>

#include "platform/AdService.h"
#include "platform/Prefs.h"

namespace hr {
namespace {

struct Pacing : ::testing::Test {
    MemoryPrefs store;
    double now = 0.0;
    ScriptedAdService ads{ScriptedAdService::Outcome::Complete, AdPacing{}};

    void SetUp() override {
        ads.pacer().setStore(&store);
        ads.pacer().setTimeSource([this] { return now; });
    }
    // One race end that asks for an interstitial, `gap` seconds after the previous one.
    bool raceEnd(double gap) {
        now += gap;
        int before = ads.interstitialsShown();
        ads.showInterstitial();
        return ads.interstitialsShown() > before;
    }
};

TEST_F(Pacing, NoneInTheFirstTwoRacesThenAtMostOneEveryTwoMinutes) {
    EXPECT_FALSE(raceEnd(300));
    EXPECT_FALSE(raceEnd(300));
    EXPECT_TRUE(raceEnd(300));
    EXPECT_FALSE(raceEnd(60));
    EXPECT_FALSE(raceEnd(59.9));
    EXPECT_TRUE(raceEnd(0.1)); // 120 s after the last one shown, not after the last request
    EXPECT_TRUE(raceEnd(120));
    EXPECT_EQ(ads.interstitialsRequested(), 7);
    EXPECT_EQ(ads.interstitialsShown(), 3);
}

TEST_F(Pacing, TheGraceRacesBelongToTheStoreNotTheProcess) {
    raceEnd(0);
    // A new run of the game on the same store: one grace race left.
    ScriptedAdService later{ScriptedAdService::Outcome::Complete, AdPacing{}};
    later.pacer().setStore(&store);
    later.showInterstitial();
    later.showInterstitial();
    EXPECT_EQ(later.interstitialsShown(), 1);
    // An erased store is a fresh one again.
    store.deleteAll();
    ScriptedAdService fresh{ScriptedAdService::Outcome::Complete, AdPacing{}};
    fresh.pacer().setStore(&store);
    fresh.showInterstitial();
    fresh.showInterstitial();
    EXPECT_EQ(fresh.interstitialsShown(), 0);
}

TEST_F(Pacing, SettingsAreTheServicesOwnAndOffShowsEveryRequest) {
    AdPacing p;
    p.graceRequests = 0;
    p.minIntervalSeconds = 30.0f;
    ads.pacer().setPacing(p);
    EXPECT_TRUE(raceEnd(0));
    EXPECT_FALSE(raceEnd(29));
    EXPECT_TRUE(raceEnd(1));

    ScriptedAdService headless; // what tests and headless runs get unless they ask for pacing
    for (int i = 0; i < 4; ++i)
        headless.showInterstitial();
    EXPECT_EQ(headless.interstitialsShown(), 4);
    EXPECT_EQ(headless.interstitialsRequested(), 4);
}

TEST_F(Pacing, AFailedAdIsCountedAsARaceButStartsNoInterval) {
    ads.setOutcome(ScriptedAdService::Outcome::Fail);
    raceEnd(0);
    raceEnd(0);
    EXPECT_FALSE(raceEnd(0)); // past the grace races, but it did not load
    ads.setOutcome(ScriptedAdService::Outcome::Complete);
    EXPECT_TRUE(raceEnd(1));
    EXPECT_EQ(ads.interstitialsRequested(), 4);
}

TEST(RewardedVideos, OnlyACompletedVideoCallsBackAndOnce) {
    using O = ScriptedAdService::Outcome;
    struct Case {
        O outcome;
        int calls;
    } cases[] = {{O::Complete, 1}, {O::Skip, 0}, {O::Fail, 0}};
    for (auto c : cases) {
        ScriptedAdService ads(c.outcome, AdPacing{}); // pacing never holds a rewarded video back
        int calls = 0;
        ads.showRewarded([&] { ++calls; });
        EXPECT_EQ(calls, c.calls) << adOutcomeName(c.outcome);
        EXPECT_EQ(ads.rewardedRequested(), 1);
        EXPECT_EQ(ads.rewardedCompleted(), c.calls);
    }
}

TEST(AdModes, NamesOfTheCommandLineModes) {
    for (auto o : {ScriptedAdService::Outcome::Complete, ScriptedAdService::Outcome::Skip,
                   ScriptedAdService::Outcome::Fail, ScriptedAdService::Outcome::Absent})
        EXPECT_EQ(adOutcomeFromName(adOutcomeName(o)), o);
    EXPECT_FALSE(adOutcomeFromName("Complete").has_value());
    EXPECT_FALSE(adOutcomeFromName("").has_value());
}

} // namespace
} // namespace hr
