// The race director on the real gameplay scene: clock, health bar, failures, wins, leaving.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TimeDisplay.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

struct Director : ::testing::Test {
    test::TestWorld w;
    GameManager* gm = nullptr;

    void SetUp() override { load(0); }
    void load(int level) {
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        // The director alone: no horse is spawned by the scene's opening.
        w.scene().find("Opening")->setActive(false);
        w.frames(1); // first-frame hooks
        gm = GameManager::inst.get();
        ASSERT_NE(gm, nullptr);
    }
    bool active(const char* path) { return w.scene().find(path) != nullptr; }
    std::string clockText() { return gm->timerText->text; }
};

TEST_F(Director, ClockWaitsForTheHorseThenCountsTheLevelLimit) {
    EXPECT_FLOAT_EQ(gm->timeleft, gm->leveltime[0]);
    EXPECT_FLOAT_EQ(gm->CurrentHealth, 1.0f);
    EXPECT_FLOAT_EQ(gm->Healthbar->fillAmount(), 1.0f);
    std::string before = clockText();
    w.frames(600);
    EXPECT_FLOAT_EQ(gm->timeleft, gm->leveltime[0]); // untouched until the horse is spawned
    EXPECT_EQ(clockText(), before);
    gm->time = true;
    w.frames(60);
    EXPECT_NEAR(gm->timeleft, gm->leveltime[0] - 1.0f, 1e-3);
    EXPECT_EQ(clockText(), formatRaceTime(gm->leveltime[0] - 1.0f));
}

TEST_F(Director, TimeOutShowsThePanelFreezesAndAsksForOneInterstitial) {
    gm->time = true;
    gm->timeleft = 0.3f;
    w.engine->frameSeconds(0.5);
    EXPECT_EQ(gm->timeleft, 0.0f);
    EXPECT_FALSE(gm->IsCountStarted);
    EXPECT_TRUE(gm->levelFailedPanel->activeSelf());
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    EXPECT_EQ(clockText(), "00:00");
    EXPECT_EQ(w.ads.interstitialsRequested(), 1);
    w.frames(120);
    EXPECT_EQ(w.ads.interstitialsRequested(), 1);
    EXPECT_EQ(clockText(), "00:00");
}

TEST_F(Director, AZeroLimitFailsOnTheFirstFrameOfTheRace) {
    gm->leveltime[0] = 0.0f;
    gm->timeleft = 0.0f;
    gm->time = true;
    w.frames(1);
    EXPECT_TRUE(gm->levelFailedPanel->activeSelf());
    EXPECT_TRUE(gm->IsCountStarted); // exactly zero does not clear it
}

TEST_F(Director, HealthBarEndsAtOrBelowTheDoublePrecisionTenth) {
    struct Case {
        float start;
        int hits;
        float damage;
        bool ends;
    } cases[] = {
        {1.0f, 8, 0.1f, false},
        {1.0f, 9, 0.1f, true},
        {0.2f, 1, 0.1f, false}, // 0.1f is just above 0.1
        {0.2f, 1, 0.10001f, true},
    };
    for (auto& c : cases) {
        load(0);
        gm->CurrentHealth = c.start;
        for (int i = 0; i < c.hits; ++i)
            gm->SendDemage(c.damage);
        EXPECT_EQ(gm->levelFailedPanel->activeSelf(), c.ends) << c.start << " x" << c.hits;
        EXPECT_EQ(w.clock().timeScale() == 0.0f, c.ends);
        EXPECT_FLOAT_EQ(gm->Healthbar->fillAmount(), std::clamp(gm->CurrentHealth, 0.0f, 1.0f));
    }
}

TEST_F(Director, BothFailuresHideTheFinishLineAndAskForAtMostOneAdEach) {
    load(0);
    ASSERT_TRUE(active("FinishLine (1)"));
    gm->Gameover();
    EXPECT_FALSE(active("FinishLine (1)"));
    EXPECT_EQ(w.ads.interstitialsRequested(), 1);
    gm->SetTimeScale(1.0f); // re-shows the hidden finish line, leaves the time scale alone
    EXPECT_TRUE(active("FinishLine (1)"));
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    gm->Gameover();
    EXPECT_EQ(w.ads.interstitialsRequested(), 1);
    // The time-out failure keeps its own flag: one more request through it.
    gm->time = true;
    gm->timeleft = 0.01f;
    w.clock().setTimeScale(1.0f);
    w.frames(1);
    EXPECT_EQ(w.ads.interstitialsRequested(), 2);
    w.ads.setOutcome(ScriptedAdService::Outcome::Absent);
    load(0);
    gm->Gameover();
    EXPECT_EQ(w.ads.interstitialsRequested(), 2); // an absent service is not asked
}

TEST_F(Director, RefillShowsTheFullLabelForTwoSecondsFromTheFirstRefill) {
    gm->CurrentHealth = 0.7f;
    gm->Savelife(0.4f);
    EXPECT_FLOAT_EQ(gm->CurrentHealth, 1.1f); // not capped
    EXPECT_FLOAT_EQ(gm->Healthbar->fillAmount(), 1.0f);
    EXPECT_TRUE(gm->fullfill->sceneObject().activeSelf());
    w.frames(60);
    gm->Savelife(0.4f);
    w.frames(59);
    EXPECT_TRUE(gm->fullfill->sceneObject().activeSelf());
    w.frames(2);
    EXPECT_FALSE(gm->fullfill->sceneObject().activeSelf());
}

TEST_F(Director, PauseAndPanelButtonsLeaveTheTimeScaleToTheScene) {
    gm->pause();
    EXPECT_TRUE(gm->pausePanel->activeSelf());
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    gm->Resume();
    EXPECT_FALSE(gm->pausePanel->activeSelf());
    EXPECT_EQ(w.clock().timeScale(), 0.0f); // Resume alone keeps the game frozen
    // The scene's resume button also sets the scale back.
    auto* resume = w.scene().find("Canvas")->transform().find("PausePanel/ResumeButton");
    ASSERT_NE(resume, nullptr);
    gm->pause();
    resume->sceneObject().getComponent<Button>()->click();
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
    EXPECT_FALSE(gm->pausePanel->activeSelf());
    SceneObject* panel = gm->levelCompletePanel.get();
    gm->ObjectOn(panel);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    gm->ObjectOff(panel);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
}

struct WinCase {
    int level, coins, unlocked;
    int coinsAfter, currentAfter, unlockedAfter;
};

TEST_F(Director, WinPaysAdvancesAndNeverLowersTheUnlock) {
    WinCase cases[] = {
        {4, 300, 4, 300 + 200, 5, 5},
        {4, 300, 9, 300 + 200, 5, 9}, // replaying an earlier level keeps what was unlocked
        {19, 0, 19, 575, 19, 19},     // last level: paid, index back to the stored unlock
    };
    for (auto& c : cases) {
        w.prefs.setInt("coin", c.coins);
        w.prefs.setInt("UnlockedLevel", c.unlocked);
        load(c.level);
        int interstitials = w.ads.interstitialsRequested();
        gm->time = true;
        gm->LevelComplete();
        EXPECT_EQ(w.prefs.getInt("coin"), c.coinsAfter) << c.level;
        EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), c.currentAfter);
        EXPECT_EQ(w.prefs.getInt("UnlockedLevel"), c.unlockedAfter);
        EXPECT_TRUE(gm->levelCompletePanel->activeSelf());
        EXPECT_FALSE(gm->time);
        EXPECT_EQ(w.ads.interstitialsRequested(), interstitials + 1);
    }
}

TEST_F(Director, LoadingBarFillsInFourSecondsThenTheSceneSwitches) {
    gm->Next();
    EXPECT_TRUE(gm->loadingPanel->activeSelf());
    w.frames(200); // 3.33 s
    EXPECT_EQ(w.scene().name(), "GamePlay");
    EXPECT_NEAR(gm->loadingFill->fillAmount(), 200.0f / 60.0f * 0.25f, 0.01f);
    EXPECT_EQ(w.engine->scenes().loadsCompleted(), 1);
    w.frames(45);
    EXPECT_EQ(w.engine->scenes().loadsCompleted(), 2); // a fresh gameplay scene
    EXPECT_NE(GameManager::inst.get(), gm);
}

// The race goes on at time scale 1 under the loading bar; no failure then may set it to 0, or the
// bar (game time) would never fill: a health-counter failure with a second left on the clock, a
// hurdle or a solid hit taken on the way out.
TEST_F(Director, NoFailureStopsThePlayerLeavingARace) {
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        gm->time = true;
        gm->timeleft = 1.0f;
        gm->LevelFailed();
        gm->Home();
        w.frames(30);
        if (c == 1) gm->LevelFailed();
        if (c == 2) gm->SendDemage(1.0f);
        EXPECT_EQ(w.clock().timeScale(), 1.0f);
        w.frames(250);
        EXPECT_EQ(w.scene().name(), "MainMenu");
        if (c < 2) load(0);
    }
}

TEST_F(Director, RestartFromThePauseRunsTheBarAtFullSpeed) {
    gm->pause();
    gm->ReaplyTwo();
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
    EXPECT_FALSE(gm->pausePanel->activeSelf());
    gm->Home();
    w.frames(250);
    EXPECT_EQ(w.scene().name(), "MainMenu");
}

} // namespace
} // namespace hr
