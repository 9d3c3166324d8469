// Watching a replay in the real desktop game under Xvfb: WATCH REPLAY pressed where it is drawn on
// the results panel brings up the replay's bar, which lies wholly on the window at 16:9, 4:3 and
// on a portrait phone, with none of the race's buttons drawn under it (only the bar answers
// presses while a replay plays); back from it, the results panel's 2X COINS still pays. Each case
// runs in a child process under xvfb-run.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/DesktopAds.h"
#include "desktop/DesktopGame.h"
#include "desktop/UiLayout.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/RaceResults.h"
#include "support/DesktopRun.h"
#include "support/ObjectPath.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

namespace fs = std::filesystem;

struct Shape {
    const char* name;
    int w, h;
};
const Shape kShapes[] = {{"Wide16x9", 1280, 720}, {"Classic4x3", 1024, 768}, {"Portrait", 405, 878}};
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

using test::pathOf;

// The real game in a window of the shape, started straight into level 1, played a frame at a time
// and pressed with SDL mouse events.
struct Watcher {
    fs::path dir;
    std::unique_ptr<DesktopGame> game;

    explicit Watcher(const Shape& shape) {
        dir = fs::temp_directory_path() / ("hr-replay-bar-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Options o;
        o.prefs = (dir / "progress.db").string();
        o.level = 0;
        DesktopFlags flags;
        flags.windowSize = {shape.w, shape.h};
        flags.unpaced = true;
        game = std::make_unique<DesktopGame>(o, flags);
    }
    ~Watcher() {
        game.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            game->frame(1.0 / 60.0);
    }
    bool until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < int(seconds * 60.0) && !done(); ++i)
            game->frame(1.0 / 60.0);
        return done();
    }
    const UiElement* element(const std::string& path) {
        for (const UiElement& e : game->layout().elements())
            if (pathOf(e.object) == path) return &e;
        return nullptr;
    }
    // The X pointer itself moves there first: the replay bar reads where the pointer is and answers
    // a press it is over.
    void click(glm::vec2 at) {
        SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), int(std::lround(at.x)), int(std::lround(at.y)));
        frames(2);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(std::lround(at.x));
            e.button.y = int(std::lround(at.y));
            SDL_PushEvent(&e);
            frames(1);
        }
    }
    // Opens the game, runs a little of the race, wins it and presses WATCH REPLAY where it is drawn.
    void watchTheWonRace() {
        DesktopResult r;
        ASSERT_TRUE(game->open(r)) << r.message;
        ASSERT_TRUE(until(test::playerHorseStarted, 20.0)) << "the race never started";
        frames(120); // something to watch
        GameManager::inst->LevelComplete();
        ASSERT_TRUE(until([&] { return element("Canvas/LevelComplete/WatchReplayButton") != nullptr; }, 2.0));
        click(element("Canvas/LevelComplete/WatchReplayButton")->rect.centre());
        ASSERT_TRUE(until([&] { return game->replayBar().z > 0.0f; }, 3.0)) << "the replay never showed";
        frames(10); // the bar sizes itself to its buttons over its first frames
    }
};

// The parent process hands the case to a child under Xvfb; the child runs the body.
#define HR_REPLAY_UNDER_XVFB()                                                                               \
    if (!std::getenv("HR_REPLAY_BAR_CHILD")) {                                                               \
        if (!test::onPath("xvfb-run"))                                                                       \
            GTEST_SKIP() << "xvfb-run is missing (package xvfb): replay bar skipped";                        \
        test::runThisTestUnderXvfb("HR_REPLAY_BAR_CHILD");                                                   \
        return;                                                                                              \
    }

class WatchingReplay : public ::testing::TestWithParam<Shape> {};

TEST_P(WatchingReplay, TheBarLiesOnTheWindowOverNoneOfTheRacesButtons) {
    HR_REPLAY_UNDER_XVFB();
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
    HR_REPLAY_UNDER_XVFB();
    Watcher w(kShapes[0]);
    ASSERT_NO_FATAL_FAILURE(w.watchTheWonRace());
    const glm::vec4 bar = w.game->replayBar();
    w.click({bar.x + bar.z - 30.0f, bar.y + bar.w * 0.5f}); // Back to results, the bar's right end
    ASSERT_TRUE(w.until([&] { return w.game->replayBar().z <= 0.0f; }, 1.0)) << "Back left the replay on";
    ASSERT_TRUE(w.until([&] { return !w.game->ads().showing(); }, DesktopAds::kCloseAfter + 1.0));
    w.frames(2);

    const int before = w.game->engine().prefs().getInt("coin");
    auto* results = w.game->engine().scene().findComponent<RaceResults>();
    ASSERT_TRUE(results && results->coinsText);
    const int shown = results->coins;
    const UiElement* doubled = w.element("Canvas/LevelComplete/DoubleRewardButton");
    ASSERT_NE(doubled, nullptr) << "2X COINS is not on the results panel";
    w.click(doubled->rect.centre());
    ASSERT_EQ(w.game->ads().card(), DesktopAds::Card::Rewarded) << "2X COINS plays no video";
    ASSERT_TRUE(w.until([&] { return !w.game->ads().showing(); }, DesktopAds::kRewardedLength + 1.0));
    w.frames(2);
    EXPECT_GT(w.game->engine().prefs().getInt("coin"), before) << "the video watched to the end paid nothing";
    EXPECT_EQ(w.element("Canvas/LevelComplete/DoubleRewardButton"), nullptr) << "2X COINS stays after paying";
    EXPECT_EQ(results->coinsText->text, "+" + std::to_string(shown + 1500) + " coins")
        << "the results panel does not count the doubled reward";
}

INSTANTIATE_TEST_SUITE_P(Shapes, WatchingReplay, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

} // namespace
} // namespace hr::desktop
#endif
