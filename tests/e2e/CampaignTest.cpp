// The whole campaign in one store: the autopilot wins every level in turn, each win paying its
// coins and unlocking the next, and the level-complete panel's Next button leading on.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "session/Autopilot.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(Campaign, AutopilotWinsAllTwentyLevelsInSequence) {
    test::TestWorld w;
    w.prefs.setInt("firsttime", 1);
    w.engine->scenes().loadNow("GamePlay");
    Autopilot pilot(*w.engine);
    int expectedCoins = 0;
    for (int level = 0; level < 20; ++level) {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        ASSERT_EQ(PlayerPrefsManager::CurrentLevel(), level);
        bool won = false;
        for (int f = 0; f < 200 * 60 && !won; ++f) {
            pilot.beforeFrame();
            w.engine->frameSeconds(1.0 / 60.0);
            GameManager* gm = GameManager::inst.get();
            ASSERT_NE(gm, nullptr);
            ASSERT_FALSE(gm->levelFailedPanel->activeSelf()) << "failed with " << gm->timeleft << " s left";
            won = gm->levelCompletePanel->activeSelf();
        }
        ASSERT_TRUE(won);
        // The level's reward and the collectable on the racing line of the opening straight.
        expectedCoins += GameManager::inst->level_coins[level] + 5;
        EXPECT_EQ(w.prefs.getInt("coin"), expectedCoins);
        EXPECT_EQ(w.prefs.getInt("UnlockedLevel"), std::min(level + 1, 19));
        if (level == 19) break;
        w.scene().find("Canvas/LevelComplete/NextButton")->getComponent<Button>()->click();
        for (int f = 0;
             f < 5 * 60 && GameManager::inst && GameManager::inst->levelCompletePanel->activeSelf(); ++f)
            w.engine->frameSeconds(1.0 / 60.0);
    }
    // The last level pays but leaves the index at the stored unlock.
    EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), 19);
}

} // namespace
} // namespace hr
