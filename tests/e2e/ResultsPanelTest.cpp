// The results panel of a real win on level 1 and the HUD placing during the race: what the player
// reads, and what it leaves in the store.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/RaceRecords.h"
#include "race/RaceResults.h"
#include "race/RaceStandings.h"
#include "session/Autopilot.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(ResultsPanel, AWinShowsTimePlacingCoinsBestAndMedal) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(0);
    w.engine->scenes().loadNow("GamePlay");
    Autopilot pilot(*w.engine);
    std::string hudDuringRace;
    float raceTimeAtFinishFrame = -1.0f;
    bool crossed = false;
    for (int f = 0; f < 60 * 120; ++f) {
        pilot.beforeFrame();
        w.engine->frameSeconds(1.0 / 60.0);
        GameManager* gm = GameManager::inst.get();
        auto* st = w.scene().findComponent<RaceStandings>();
        ASSERT_TRUE(gm && st);
        if (f == 60 * 12)
            hudDuringRace = w.scene().find("Canvas/HUD/PlacingText")->getComponent<Text>()->text;
        if (!crossed && st->playerFinished()) {
            crossed = true;
            raceTimeAtFinishFrame = gm->leveltime[0] - gm->timeleft;
        }
        if (gm->levelCompletePanel->activeSelf()) break;
    }
    PlayerPrefsManager::setCurrentLevel(0);
    EXPECT_EQ(hudDuringRace, "1st / 4");
    SceneObject* panel = w.scene().find("Canvas/LevelComplete");
    ASSERT_NE(panel, nullptr) << "no win";
    auto* results = panel->getComponent<RaceResults>();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(crossed);
    EXPECT_FLOAT_EQ(results->finishTime, raceTimeAtFinishFrame);
    auto label = [&](const char* name) {
        return w.scene()
            .find(std::string("Canvas/LevelComplete/Results/") + name)
            ->getComponent<Text>()
            ->text;
    };
    EXPECT_EQ(label("FinishTime"), "Time  " + RaceRecords::formatTime(raceTimeAtFinishFrame));
    EXPECT_EQ(label("Placing"), "Placing  1st / 4");
    EXPECT_EQ(label("Coins"), "+100 coins");
    EXPECT_EQ(label("BestTime"), "Best  " + RaceRecords::formatTime(raceTimeAtFinishFrame) + "  NEW!");
    // The autopilot's own run is the medal reference, and it leads: gold.
    EXPECT_EQ(label("Medal"), "Gold medal");
    EXPECT_FLOAT_EQ(RaceRecords::bestTime(w.prefs, 0), raceTimeAtFinishFrame);
    EXPECT_EQ(RaceRecords::bestMedal(w.prefs, 0), Medal::Gold);
    // Hidden and shown again in the same race, the panel still tells of the new record.
    panel->setActive(false);
    panel->setActive(true);
    EXPECT_EQ(label("BestTime"), "Best  " + RaceRecords::formatTime(raceTimeAtFinishFrame) + "  NEW!");
}

} // namespace
} // namespace hr
