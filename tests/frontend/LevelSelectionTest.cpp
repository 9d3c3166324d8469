// The level panel on the real main menu: locks and the marker, the glow, the reward unlock, and
// the ten-second loading clock that leads to the race.
#include "frontend/LevelSelection.h"
#include "frontend/LevelRecords.h"

#include "MenuWorld.h"
#include "race/GameManager.h"

namespace hr {
namespace {

const std::string kLevels = "Canvas/LevelPanel/Levels/Level";
constexpr int kLevelCount = 20;

struct Levels : test::MenuWorld {
    void openLevels(int unlocked) {
        w.prefs.setInt("firsttime", 1);
        if (unlocked >= 0) w.prefs.setInt("UnlockedLevel", unlocked);
        open("MainMenu");
        ASSERT_TRUE(click("Canvas/MainPanel/PlayButton"));
    }
    std::string level(int i) { return kLevels + std::to_string(i + 1); }
    Image* lock(int i) { return component<Image>(level(i) + "/Lock"); }
    bool marker(int i) { return shown(level(i) + "/Lock/Marker"); }
    // Locks drawn on exactly the levels above `unlocked`, the marker on the first of them only,
    // and only the open levels pressable.
    void expectOpenUpTo(int unlocked) {
        for (int i = 0; i < kLevelCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lock(i)->enabled(), i > unlocked);
            EXPECT_EQ(marker(i), i == unlocked + 1);
            EXPECT_EQ(component<Button>(level(i))->interactable, i <= unlocked);
        }
    }
};

TEST_F(Levels, LocksFollowTheStoredUnlock) {
    for (int unlocked : {-1, 0, 2, 18, 19, 25}) { // -1: never written
        SCOPED_TRACE(unlocked);
        w.prefs.deleteAll();
        openLevels(unlocked);
        expectOpenUpTo(std::max(unlocked, 0));
    }
}

TEST_F(Levels, LocksAreReadAgainEachTimeThePanelOpens) {
    openLevels(0);
    ASSERT_TRUE(click("Canvas/LevelPanel/BackButton"));
    w.prefs.setInt("UnlockedLevel", 4); // as a won race leaves it
    ASSERT_TRUE(click("Canvas/MainPanel/PlayButton"));
    expectOpenUpTo(4);
}

TEST_F(Levels, ARewardUnlocksTheNextLevelAtOnceWithoutAnUpperLimit) {
    openLevels(0);
    auto* sel = component<LevelSelection>("Canvas/LevelPanel");
    sel->unlockWithReward();
    EXPECT_EQ(w.prefs.getInt("UnlockedLevel", 0), 1);
    expectOpenUpTo(1);
    EXPECT_TRUE(click(level(1)));

    w.prefs.setInt("UnlockedLevel", 19);
    sel->unlockWithReward();
    EXPECT_EQ(w.prefs.getInt("UnlockedLevel", 0), 20);
    expectOpenUpTo(20);
}

TEST_F(Levels, ChoosingALevelMovesTheGlowAndShowsPlay) {
    openLevels(5);
    EXPECT_FALSE(shown("Canvas/LevelPanel/PlayButton"));
    EXPECT_FALSE(click(level(6))); // locked
    EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), 0);
    EXPECT_FALSE(shown("Canvas/LevelPanel/PlayButton"));
    for (int chosen : {3, 1}) {
        ASSERT_TRUE(click(level(chosen)));
        EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), chosen);
        EXPECT_TRUE(shown("Canvas/LevelPanel/PlayButton"));
        for (int i = 0; i < kLevelCount; ++i)
            EXPECT_EQ(shown(level(i) + "/Glow"), i == chosen) << i;
    }
}

TEST_F(Levels, PlayRunsATenSecondClockThenTheRaceBuildsTheChosenLevel) {
    openLevels(3);
    ASSERT_TRUE(click(level(2)));
    ASSERT_TRUE(click("Canvas/LevelPanel/PlayButton"));
    EXPECT_TRUE(shown("Canvas/LevelLoading"));
    w.runSeconds(9.9);
    EXPECT_EQ(sceneName(), "MainMenu");
    EXPECT_NEAR(component<Image>("Canvas/LevelLoading/Bar")->fillAmount(), 0.99f, 0.01f);
    w.runSeconds(0.2);
    EXPECT_EQ(sceneName(), "GamePlay");
    ASSERT_TRUE(GameManager::inst);
    EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), 2);
    // The race took the third level's limit (the horse's clock may have begun to count).
    EXPECT_NEAR(GameManager::inst->timeleft, GameManager::inst->leveltime[2], 0.5f);
}

TEST_F(Levels, ABarLeftFullStillLeadsToTheRace) {
    openLevels(0);
    component<Image>("Canvas/LevelLoading/Bar")->setFillAmount(1.0f);
    ASSERT_TRUE(click(level(0)));
    ASSERT_TRUE(click("Canvas/LevelPanel/PlayButton"));
    w.runSeconds(9.9);
    EXPECT_EQ(sceneName(), "MainMenu"); // started from empty: the full ten seconds
    w.runSeconds(0.2);
    EXPECT_EQ(sceneName(), "GamePlay");
}

TEST_F(Levels, TheClockRunsOnGameTimeAndASecondPressChangesNothing) {
    openLevels(0);
    ASSERT_TRUE(click(level(0)));
    w.clock().setTimeScale(0.0f);
    ASSERT_TRUE(click("Canvas/LevelPanel/PlayButton"));
    w.runSeconds(20);
    EXPECT_EQ(sceneName(), "MainMenu");
    float held = component<Image>("Canvas/LevelLoading/Bar")->fillAmount();
    EXPECT_LT(held, 0.01f); // at most the step taken on the press itself
    w.clock().setTimeScale(1.0f);
    w.runSeconds(5);
    ASSERT_TRUE(click("Canvas/LevelPanel/PlayButton"));
    w.runSeconds(4.8);
    EXPECT_EQ(sceneName(), "MainMenu");
    w.runSeconds(0.4);
    EXPECT_EQ(sceneName(), "GamePlay");
}

// Each tile shows its level's best time and a badge in the colour of its best medal.
TEST_F(Levels, TilesShowTheStoredBestTimeAndMedal) {
    w.prefs.setFloat("BestTime0", 25.97f);
    w.prefs.setInt("BestMedal0", 3);
    w.prefs.setFloat("BestTime2", 83.456f); // a time without a medal
    w.prefs.setFloat("BestTime4", 40.5f);
    w.prefs.setInt("BestMedal4", 1);
    openLevels(5);
    auto record = [&](int i) { return component<Text>(level(i) + "/Record")->text; };
    auto medal = [&](int i) { return component<Image>(level(i) + "/Medal"); };
    auto* records = object("Canvas/LevelPanel")->getComponent<LevelRecords>();
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(record(0), "0:25.97");
    EXPECT_EQ(record(1), "");
    EXPECT_EQ(record(2), "1:23.46");
    EXPECT_EQ(record(4), "0:40.50");
    EXPECT_TRUE(medal(0)->enabled());
    EXPECT_EQ(medal(0)->color, records->goldColor);
    EXPECT_FALSE(medal(1)->enabled());
    EXPECT_FALSE(medal(2)->enabled());
    EXPECT_TRUE(medal(4)->enabled());
    EXPECT_EQ(medal(4)->color, records->bronzeColor);
}

} // namespace
} // namespace hr
