// What the race's labels tell the player on the real gameplay scene: the HUD names the level
// being ridden, and the failure panel says why the race was lost (each of the three ways to lose,
// reached the way the race reaches it, leaves its own words under "LEVEL FAILED").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "frontend/FailureReason.h"
#include "platform/Scene.h"
#include "platform/Text.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(LevelLabel, TheHudNamesTheLevelBeingRidden) {
    for (auto [level, shown] : {std::pair{0, "LEVEL 1"}, {4, "LEVEL 5"}, {19, "LEVEL 20"}}) {
        SCOPED_TRACE(shown);
        test::TestWorld w;
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        w.frames(1);
        SceneObject* label = w.scene().find("Canvas/HUD/LevelText");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getComponent<Text>()->text, shown);
    }
}

TEST(FailureReason, TheFailurePanelNamesWhatEndedTheRace) {
    const FailureReason words;
    struct Case {
        const char* what;
        std::function<void(GameManager&)> lose;
        std::string shown;
    } cases[] = {
        {"the clock runs out", [](GameManager& gm) { gm.timeleft = 0.01f; }, words.timeOutText},
        {"obstacles empty the health bar", [](GameManager& gm) { gm.SendDemage(gm.CurrentHealth); },
         words.healthBarText},
        {"hurdles use up the counter",
         [](GameManager&) { HealthManager::instance->Demage(HealthManager::instance->currentHealth); },
         words.healthCounterText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestWorld w;
        PlayerPrefsManager::setCurrentLevel(0);
        w.engine->scenes().loadNow("GamePlay");
        ASSERT_TRUE(w.untilRaceStarts());
        ASSERT_TRUE(GameManager::inst && HealthManager::instance);
        c.lose(*GameManager::inst);
        w.frames(2);
        SceneObject* reason = w.scene().find("Canvas/LevelFailed/Reason");
        ASSERT_TRUE(reason && reason->activeInHierarchy()) << "the failure panel is not up";
        EXPECT_EQ(reason->getComponent<Text>()->text, c.shown);
    }
}

} // namespace
} // namespace hr
