// Watching a replay in the real desktop game under Xvfb: WATCH REPLAY pressed where it is drawn on
// the results panel brings up the replay's bar, which lies wholly on the window at 16:9, 4:3 and
// on a portrait phone, with none of the race's buttons drawn under it (only the bar answers
// presses while a replay plays); back from it, the results panel's 2X COINS still pays. Each case
// runs in a child process under xvfb-run.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <string>

#include "race/GameManager.h"
#include "race/RaceResults.h"
#include "support/DesktopDriver.h"

namespace hr::desktop {
namespace {

using test::pathOf;
using Shape = test::WindowShape;

const Shape kShapes[] = {{"Wide16x9", 1280, 720}, {"Classic4x3", 1024, 768}, {"Portrait", 405, 878}};

// The real game started straight into level 1, won, and its replay watched.
struct Watcher : test::DesktopDriver {
    using DesktopDriver::DesktopDriver;
    // Opens the game, runs a little of the race, wins it and presses WATCH REPLAY where it is drawn.
    void watchTheWonRace() {
        ASSERT_TRUE(openAtLevel(0));
        ASSERT_TRUE(until(test::playerHorseStarted, 20.0)) << "the race never started";
        frames(120); // something to watch
        GameManager::inst->LevelComplete();
        ASSERT_TRUE(until([&] { return shown("Canvas/LevelComplete/WatchReplayButton"); }, 2.0));
        pointAndClick(element("Canvas/LevelComplete/WatchReplayButton")->rect.centre());
        ASSERT_TRUE(until([&] { return game->replayBar().z > 0.0f; }, 3.0)) << "the replay never showed";
        frames(10); // the bar sizes itself to its buttons over its first frames
    }
};

class WatchingReplay : public ::testing::TestWithParam<Shape> {};

TEST_P(WatchingReplay, TheBarLiesOnTheWindowOverNoneOfTheRacesButtons) {
    HR_DESKTOP_UNDER_XVFB();
    Watcher w(GetParam());
    ASSERT_NO_FATAL_FAILURE(w.watchTheWonRace());
    const glm::vec4 bar = w.game->replayBar();
    const glm::vec2 window(w.game->windowSize());
    EXPECT_GE(bar.x, 0.0f);
    EXPECT_GE(bar.y, 0.0f);
    EXPECT_LE(bar.x + bar.z, window.x)
        << "the bar's buttons run off the right edge: " << bar.x << " + " << bar.z;
    EXPECT_LE(bar.y + bar.w, window.y) << "the bar's buttons run off the bottom edge";
    int drawn = 0;
    for (const UiElement& e : w.game->layout().elements()) {
        ++drawn;
        EXPECT_FALSE(e.button || e.virtualButton) << pathOf(e.object) << " is drawn while the replay plays";
    }
    EXPECT_GT(drawn, 0) << "the replay's readouts are not drawn";
}

// Back from the replay (its bar's last button, pressed where it is drawn), the results panel is the
// race's own again: 2X COINS plays its video and pays, and hides itself. The replay's scene had
// taken over the instances the reward goes through, and the reward used to go nowhere.
TEST(WatchingReplayThenBack, TheResultsPanelStillPays) {
    HR_DESKTOP_UNDER_XVFB();
    Watcher w(kShapes[0]);
    ASSERT_NO_FATAL_FAILURE(w.watchTheWonRace());
    const glm::vec4 bar = w.game->replayBar();
    w.pointAndClick({bar.x + bar.z - 30.0f, bar.y + bar.w * 0.5f}); // Back to results, the bar's right end
    ASSERT_TRUE(w.until([&] { return w.game->replayBar().z <= 0.0f; }, 1.0)) << "Back left the replay on";
    ASSERT_TRUE(w.until([&] { return !w.game->ads().showing(); }, DesktopAds::kCloseAfter + 1.0));
    w.frames(2);

    const int before = w.game->engine().prefs().getInt("coin");
    auto* results = w.game->engine().scene().findComponent<RaceResults>();
    ASSERT_TRUE(results && results->coinsText);
    const int shown = results->coins;
    const UiElement* doubled = w.element("Canvas/LevelComplete/DoubleRewardButton");
    ASSERT_NE(doubled, nullptr) << "2X COINS is not on the results panel";
    w.pointAndClick(doubled->rect.centre());
    ASSERT_EQ(w.game->ads().card(), DesktopAds::Card::Rewarded) << "2X COINS plays no video";
    ASSERT_TRUE(w.until([&] { return !w.game->ads().showing(); }, DesktopAds::kRewardedLength + 1.0));
    w.frames(2);
    EXPECT_GT(w.game->engine().prefs().getInt("coin"), before) << "the video watched to the end paid nothing";
    EXPECT_EQ(w.element("Canvas/LevelComplete/DoubleRewardButton"), nullptr) << "2X COINS stays after paying";
    EXPECT_EQ(results->coinsText->text, "+" + std::to_string(shown + 1500) + " coins")
        << "the results panel does not count the doubled reward";
}

INSTANTIATE_TEST_SUITE_P(Shapes, WatchingReplay, ::testing::ValuesIn(kShapes), test::shapeName);

} // namespace
} // namespace hr::desktop
#endif
