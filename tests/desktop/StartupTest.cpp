// The desktop game's start-up path: the GL driver loaded on a thread of its own before SDL's window
// asks for it, the environment SDL's start is given put back once the window is up, and the
// splash's first picture (its menus, no scene yet). Each test runs in a child of this program under
// Xvfb, so the process starts with no driver loaded.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "desktop/DesktopGame.h"
#include "desktop/GlDriverWarmup.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "support/DesktopRun.h"

namespace hr::desktop {
namespace {

namespace fs = std::filesystem;

#define HR_STARTUP_UNDER_XVFB()                                                                              \
    if (!std::getenv("HR_STARTUP_CHILD")) {                                                                  \
        if (!test::onPath("xvfb-run"))                                                                       \
            GTEST_SKIP() << "xvfb-run is missing (package xvfb): start-up tests skipped";                    \
        test::runThisTestUnderXvfb("HR_STARTUP_CHILD");                                                      \
        return;                                                                                              \
    }

// A Mesa (or other DRI) driver is mapped into this process.
bool driverLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0) *static_cast<bool*>(out) = true;
            return 0;
        },
        &found);
    return found;
}

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        apply(value);
    }
    ~ScopedEnv() { apply(was_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& v) {
        if (v)
            setenv(name_, v->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> was_;
};

TEST(GlDriverWarmup, LoadsTheDriverBeforeAnyWindowAndOnlyOnX11) {
    HR_STARTUP_UNDER_XVFB();
    ASSERT_FALSE(driverLoaded()) << "the driver was loaded before the test began";
    {
        // Elsewhere than X11 it does nothing: no display, or SDL sent to another video driver.
        for (auto [name, value] : {std::pair<const char*, const char*>{"DISPLAY", nullptr},
                                   {"DISPLAY", ""},
                                   {"SDL_VIDEODRIVER", "wayland"}}) {
            SCOPED_TRACE(std::string(name) + "=" + (value ? value : "(unset)"));
            ScopedEnv env(name, value ? std::optional<std::string>(value) : std::nullopt);
            GlDriverWarmup w;
            w.start();
            w.join();
            EXPECT_FALSE(w.warmed());
            EXPECT_FALSE(driverLoaded());
        }
    }
    ScopedEnv x11("SDL_VIDEODRIVER", "x11");
    GlDriverWarmup w;
    w.start();
    w.join();
    EXPECT_TRUE(w.warmed());
    EXPECT_TRUE(driverLoaded()) << "no *_dri.so mapped after the warm-up";
    w.release();
    EXPECT_FALSE(w.warmed());
    w.release(); // twice is harmless
}

// The game opened as a player starts it (the splash first), on a store of its own.
struct OpenedGame {
    fs::path dir = fs::temp_directory_path() / ("hr-startup-" + std::to_string(::getpid()));
    std::unique_ptr<DesktopGame> game;
    bool opened = false;
    OpenedGame() {
        fs::create_directories(dir);
        Options o;
        o.prefs = (dir / "progress.db").string();
        DesktopFlags flags;
        flags.unpaced = true;
        game = std::make_unique<DesktopGame>(o, flags);
        DesktopResult r;
        opened = game->open(r);
        EXPECT_TRUE(opened) << r.message;
    }
    ~OpenedGame() {
        game.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    OpenedGame(const OpenedGame&) = delete;
    OpenedGame& operator=(const OpenedGame&) = delete;
};

// With XCOMPOSEFILE as the player had it: the variable as the game leaves it once the window is up.
std::optional<std::string> composeFileAfterOpening(std::optional<std::string> players) {
    ScopedEnv env("XCOMPOSEFILE", players);
    OpenedGame g;
    std::optional<std::string> after;
    if (const char* now = std::getenv("XCOMPOSEFILE")) after = now;
    if (g.opened) EXPECT_TRUE(g.game->frame(1.0 / 60.0));
    return after;
}

TEST(DesktopStart, PutsThePlayersComposeTableBackOnceTheWindowIsUp) {
    HR_STARTUP_UNDER_XVFB();
    // Unset: SDL's start gets an empty table, and programs the game starts later see none set.
    EXPECT_EQ(composeFileAfterOpening(std::nullopt), std::nullopt);
    // The player's own table is theirs: left as it was.
    const fs::path mine = fs::temp_directory_path() / "my-compose";
    EXPECT_EQ(composeFileAfterOpening(mine.string()), mine.string());
}

// What the X server shows of the game's window (the only one on the screen, the rest black), as
// a player sees it: the window's picture, top row first.
test::Picture shownWindow(const fs::path& dir) {
    const fs::path png = dir / "screen.png";
    int status = 0;
    std::string out = test::runCommand("import -window root '" + png.string() + "'", status);
    EXPECT_EQ(status, 0) << out;
    test::Picture screen = test::loadPicture(png), shown;
    int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            const unsigned char* p = screen.at(x, y);
            if (p[0] || p[1] || p[2])
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < x0) return shown;
    shown.width = x1 - x0 + 1;
    shown.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        shown.rgba.insert(shown.rgba.end(), screen.at(x0, y), screen.at(x1, y) + 4);
    return shown;
}

glm::ivec3 rgb(const test::Picture& p, int x, int y) {
    const unsigned char* px = p.at(x, y);
    return {px[0], px[1], px[2]};
}

bool near(glm::ivec3 a, glm::ivec3 b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.z - b.z) <= 2;
}

std::string shown(glm::ivec3 c) {
    return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
}

TEST(DesktopStart, TheSplashsFirstPictureIsItsMenusOverTheBackgroundThenTheSceneComes) {
    HR_STARTUP_UNDER_XVFB();
    if (!test::onPath("import")) GTEST_SKIP() << "import is missing (package imagemagick)";
    OpenedGame g;
    ASSERT_TRUE(g.opened);
    DesktopGame* game = g.game.get();
    ASSERT_EQ(game->engine().scene().name(), "Splash");
    // The scene's background colour where the splash's rounded panel leaves the corner, and the
    // panel's own dark green in the left half, where no notice lies over it.
    const glm::ivec3 fog(199, 219, 237);
    test::Picture first = shownWindow(g.dir);
    ASSERT_EQ(first.width, game->windowSize().x);
    ASSERT_EQ(first.height, game->windowSize().y);
    const int midX = first.width / 10, midY = first.height / 2;
    const glm::ivec3 panel = rgb(first, midX, midY);
    EXPECT_TRUE(near(rgb(first, 0, 0), fog)) << shown(rgb(first, 0, 0));
    EXPECT_GT(panel.y, panel.x + 15) << "the splash's menus are not drawn: " << shown(panel);
    EXPECT_GT(panel.y, panel.z + 15) << shown(panel);
    // The next picture draws the scene as every frame does: the sky comes in at the corner.
    EXPECT_TRUE(game->frame(1.0 / 60.0));
    test::Picture next = shownWindow(g.dir);
    ASSERT_EQ(next.width, first.width);
    EXPECT_FALSE(near(rgb(next, 0, 0), fog)) << shown(rgb(next, 0, 0));
    EXPECT_TRUE(near(rgb(next, midX, midY), panel)) << shown(rgb(next, midX, midY));
}

} // namespace
} // namespace hr::desktop
#endif
