// The settings panel in the real desktop game under Xvfb, pressed where it is drawn: every page's
// controls take a press at their centre and do what they say (the window goes fullscreen, the
// filtering changes in the renderer), the choices are there again after a restart, and in a race
// a toggled Run stays on after its press and the mouse steers when steering is by tilt. Wide and
// portrait windows; each case runs in a child process under xvfb-run, or is skipped without it.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/DesktopGame.h"
#include "desktop/UiLayout.h"
#include "frontend/PlayerSettings.h"
#include "locomotion/MyBaseController.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "race/GameManager.h"
#include "race/GhostRider.h"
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
const Shape kShapes[] = {{"Wide16x9", 1280, 720}, {"Portrait", 405, 878}};
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

// Hands the current test to a child of this program under xvfb-run; true when this is the child.
bool inChildUnderXvfb() {
    if (std::getenv("HR_SETTINGS_CHILD")) return true;
    test::runThisTestUnderXvfb("HR_SETTINGS_CHILD");
    return false;
}

#define HR_SETTINGS_UNDER_XVFB()                                                                             \
    if (!std::getenv("HR_SETTINGS_CHILD") && !test::onPath("xvfb-run"))                                      \
        GTEST_SKIP() << "xvfb-run is missing (package xvfb): settings press tests skipped";                  \
    if (!inChildUnderXvfb()) return

using test::pathOf;

constexpr const char* kPanel = "Canvas/SettingsPanel/";

// One run of the game on a store kept in `dir` across runs.
struct Session {
    Shape shape;
    fs::path store;
    std::unique_ptr<DesktopGame> game;

    Session(Shape s, const fs::path& dir, int level = -1) : shape(s), store(dir / "progress.db") {
        Options o;
        o.prefs = store.string();
        if (level >= 0) o.level = level;
        DesktopFlags flags;
        flags.windowSize = {s.w, s.h};
        flags.unpaced = true;
        game = std::make_unique<DesktopGame>(o, flags);
        DesktopResult r;
        EXPECT_TRUE(game->open(r)) << r.message;
    }
    Engine& engine() { return game->engine(); }
    Prefs& prefs() { return engine().prefs(); }
    std::string scene() { return engine().scene().name(); }
    SDL_Window* window() { return SDL_GL_GetCurrentWindow(); }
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
    void push(Uint32 type, glm::vec2 p) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONUP ? SDL_RELEASED : SDL_PRESSED;
        e.button.clicks = 1;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = int(std::lround(p.x));
            e.motion.y = int(std::lround(p.y));
        } else {
            e.button.x = int(std::lround(p.x));
            e.button.y = int(std::lround(p.y));
        }
        SDL_PushEvent(&e);
    }
    // A mouse click at `at` (the element's centre when not given); true when the press landed on
    // the element at `path`.
    bool click(const std::string& path, std::optional<glm::vec2> at = {}) {
        const UiElement* e = element(path);
        EXPECT_NE(e, nullptr) << path << " is not drawn on the " << scene() << " screen";
        if (!e) return false;
        const SceneObject* target = e->object;
        glm::vec2 p = at ? *at : e->rect.centre();
        push(SDL_MOUSEBUTTONDOWN, p);
        frames(1);
        const bool landed = game->pressedObject() == target;
        EXPECT_TRUE(landed) << "the press on " << path << " landed on "
                            << (game->pressedObject() ? pathOf(game->pressedObject()) : "nothing");
        push(SDL_MOUSEBUTTONUP, p);
        frames(1);
        return landed;
    }
    std::string label(const std::string& button) {
        SceneObject* o = engine().scene().find(std::string(kPanel) + button + "/Label");
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "(no label)";
    }
    // Every control of the open page lies in the window and takes a press at its centre.
    void expectPagePressable(const char* page) {
        SCOPED_TRACE(page);
        const auto& all = game->layout().elements();
        int controls = 0;
        for (const UiElement& e : all) {
            std::string path = pathOf(e.object);
            if (path.rfind(kPanel, 0) != 0 || !(e.slider || (e.button && e.button->interactable))) continue;
            ++controls;
            EXPECT_GE(e.rect.x, 0.0f) << path;
            EXPECT_GE(e.rect.y, 0.0f) << path;
            EXPECT_LE(e.rect.x + e.rect.w, float(shape.w) + 0.5f) << path;
            EXPECT_LE(e.rect.y + e.rect.h, float(shape.h) + 0.5f) << path;
            UiHit hit = game->layout().hitTest(e.rect.centre());
            EXPECT_TRUE(hit.element >= 0 && all[size_t(hit.element)].object == e.object)
                << path << " is covered at its centre";
        }
        EXPECT_GT(controls, 3);
    }
    void toMainMenu() {
        ASSERT_TRUE(until(
            [&] { return element("Canvas/Notice/OkButton") || element("Canvas/MainPanel/SettingsButton"); },
            10.0));
        if (element("Canvas/Notice/OkButton")) ASSERT_TRUE(click("Canvas/Notice/OkButton"));
        ASSERT_TRUE(
            until([&] { return scene() == "MainMenu" && element("Canvas/MainPanel/SettingsButton"); }, 10.0));
    }
};

struct SettingsPress : ::testing::TestWithParam<Shape> {
    fs::path dir = fs::temp_directory_path() / ("hr-settings-press-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The choices of each page, made by presses where they are drawn; a later run must find them.
void chooseControls(Session& s) {
    ASSERT_TRUE(s.click(std::string(kPanel) + "ControlsTab"));
    s.expectPagePressable("controls");
    ASSERT_TRUE(s.click(std::string(kPanel) + "ControlsPage/SteeringButton"));
    EXPECT_EQ(s.label("ControlsPage/SteeringButton"), "STEERING: TILT");
    // Three quarters along the sensitivity slider.
    const UiElement* slider = s.element(std::string(kPanel) + "ControlsPage/SensitivitySlider");
    ASSERT_NE(slider, nullptr);
    glm::vec2 at(slider->rect.x + slider->rect.w * 0.75f, slider->rect.centre().y);
    ASSERT_TRUE(s.click(std::string(kPanel) + "ControlsPage/SensitivitySlider", at));
    const float sensitivity = slider->slider->value();
    EXPECT_GT(sensitivity, 1.5f);
    EXPECT_FLOAT_EQ(s.prefs().getFloat(PlayerSettings::kTiltSensitivity), sensitivity);
    ASSERT_TRUE(s.click(std::string(kPanel) + "ControlsPage/RecentreButton"));
    EXPECT_TRUE(s.prefs().hasKey(PlayerSettings::kTiltCentre));
    ASSERT_TRUE(s.click(std::string(kPanel) + "ControlsPage/RunButton"));
    EXPECT_EQ(s.label("ControlsPage/RunButton"), "RUN: TOGGLE");
}

void chooseDisplay(Session& s) {
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayTab"));
    s.expectPagePressable("display");
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/CameraButton"));
    EXPECT_EQ(s.label("DisplayPage/CameraButton"), "CAMERA: FOLLOW");
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/GhostButton"));
    EXPECT_EQ(s.label("DisplayPage/GhostButton"), "GHOST: OFF");
    // Filtering: AUTO -> OFF reaches the renderer in the next frame, then 4x.
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/FilteringButton"));
    s.frames(1);
    EXPECT_FLOAT_EQ(s.game->anisotropy(), 1.0f);
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/FilteringButton"));
    s.frames(1);
    EXPECT_EQ(s.label("DisplayPage/FilteringButton"), "FILTERING: 4X");
    EXPECT_FLOAT_EQ(s.game->anisotropy(), 4.0f);
    // Resolution: AUTO -> 100% draws the scene at the window's size, 75% at three quarters.
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/ResolutionButton"));
    s.frames(2);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s.window(), &dw, &dh);
    EXPECT_FLOAT_EQ(s.game->renderScale(), 1.0f);
    EXPECT_EQ(s.game->sceneSize(), glm::ivec2(dw, dh));
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/ResolutionButton"));
    s.frames(2);
    EXPECT_EQ(s.label("DisplayPage/ResolutionButton"), "RESOLUTION: 75%");
    EXPECT_FLOAT_EQ(s.game->renderScale(), 0.75f);
    EXPECT_EQ(s.game->sceneSize(), glm::ivec2(std::lround(dw * 0.75), std::lround(dh * 0.75)));
}

// A row asks for a key, the next key pressed is its action's.
void chooseKeys(Session& s) {
    ASSERT_TRUE(s.click(std::string(kPanel) + "KeysTab"));
    s.expectPagePressable("keys");
    EXPECT_EQ(s.label("KeysPage/RunRow"), "RUN: UP / W");
    ASSERT_TRUE(s.click(std::string(kPanel) + "KeysPage/RunRow"));
    EXPECT_EQ(s.label("KeysPage/RunRow"), "RUN: PRESS A KEY");
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(s.window());
    key.key.keysym.sym = SDLK_r;
    SDL_PushEvent(&key);
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    s.frames(2);
    EXPECT_EQ(s.label("KeysPage/RunRow"), "RUN: R");
}

// Last, as the window may keep its fullscreen size for a while after: fullscreen and back.
void fullscreenAndBack(Session& s) {
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayTab"));
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/WindowButton"));
    s.frames(2);
    EXPECT_NE(SDL_GetWindowFlags(s.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(s.label("DisplayPage/WindowButton"), "FULLSCREEN");
    ASSERT_TRUE(s.click(std::string(kPanel) + "DisplayPage/WindowButton"));
    s.frames(2);
    EXPECT_EQ(SDL_GetWindowFlags(s.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    ASSERT_TRUE(s.click(std::string(kPanel) + "CloseButton"));
    EXPECT_EQ(s.element(std::string(kPanel) + "CloseButton"), nullptr);
}

// A new run on the same store: the panel shows every choice, the renderer filters at 4x.
void expectChoicesKept(Session& again) {
    again.frames(1);
    EXPECT_FLOAT_EQ(again.game->anisotropy(), 4.0f);
    EXPECT_FLOAT_EQ(again.game->renderScale(), 0.75f);
    ASSERT_TRUE(again.click("Canvas/MainPanel/SettingsButton"));
    ASSERT_TRUE(again.click(std::string(kPanel) + "ControlsTab"));
    EXPECT_EQ(again.label("ControlsPage/SteeringButton"), "STEERING: TILT");
    EXPECT_EQ(again.label("ControlsPage/RunButton"), "RUN: TOGGLE");
    const UiElement* slider = again.element(std::string(kPanel) + "ControlsPage/SensitivitySlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_GT(slider->slider->value(), 1.5f);
    ASSERT_TRUE(again.click(std::string(kPanel) + "DisplayTab"));
    EXPECT_EQ(again.label("DisplayPage/CameraButton"), "CAMERA: FOLLOW");
    EXPECT_EQ(again.label("DisplayPage/GhostButton"), "GHOST: OFF");
    EXPECT_EQ(again.label("DisplayPage/FilteringButton"), "FILTERING: 4X");
    EXPECT_EQ(again.label("DisplayPage/ResolutionButton"), "RESOLUTION: 75%");
    EXPECT_EQ(again.label("DisplayPage/WindowButton"), "WINDOW");
    ASSERT_TRUE(again.click(std::string(kPanel) + "KeysTab"));
    EXPECT_EQ(again.label("KeysPage/RunRow"), "RUN: R");
}

TEST_P(SettingsPress, EveryControlAnswersWhereItIsDrawnAndIsKeptAcrossARestart) {
    HR_SETTINGS_UNDER_XVFB();
    {
        Session s(GetParam(), dir);
        s.toMainMenu();
        ASSERT_TRUE(s.click("Canvas/MainPanel/SettingsButton"));
        s.expectPagePressable("sound");
        ASSERT_NO_FATAL_FAILURE(chooseControls(s));
        ASSERT_NO_FATAL_FAILURE(chooseDisplay(s));
        ASSERT_NO_FATAL_FAILURE(chooseKeys(s));
        ASSERT_NO_FATAL_FAILURE(fullscreenAndBack(s));
    }
    Session again(GetParam(), dir);
    again.toMainMenu();
    expectChoicesKept(again);
}

TEST_P(SettingsPress, ARaceRunsByToggleAndSteersByTheMouseWhenChosen) {
    HR_SETTINGS_UNDER_XVFB();
    {
        // Chosen in an earlier run, as a player would have.
        Session first(GetParam(), dir);
        first.prefs().setInt(PlayerSettings::kRunMode, 1);
        first.prefs().setInt(PlayerSettings::kSteering, 1);
    }
    Session s(GetParam(), dir, 0);
    // The real pointer is moved (Xvfb's own), so no stray motion of it is read after ours. The X
    // server hands a warp on when it gets to it, a frame or many later on a busy machine, and a
    // press moves the pointer the game reads: each warp is waited for until the game has read the
    // pointer there. Fractions of the window as it is now: it may have been fitted to the screen.
    auto spot = [&](float f) {
        int w = 0, h = 0;
        SDL_GetWindowSize(s.window(), &w, &h);
        const int y = h / 2;
        return glm::ivec2(int(f * float(w)), y);
    };
    auto pointTo = [&](float f) {
        const glm::ivec2 at = spot(f);
        SDL_WarpMouseInWindow(s.window(), at.x, at.y);
        return s.until([&] { return s.game->mouse() == glm::vec2(at); }, 10.0);
    };
    ASSERT_TRUE(pointTo(0.5f));
    ASSERT_TRUE(s.until(
        [&] {
            return s.scene() == "GamePlay" && s.element("Canvas/Controls/RunButton") &&
                   test::playerHorseStarted();
        },
        20.0));
    MyBaseController* horse = GameManager::inst->horseController.get();
    // The mouse in the middle: level, no turn. (Warped again: while the window was being fitted
    // to the screen a lean may have been read.)
    ASSERT_TRUE(pointTo(0.5f));
    s.frames(40);
    const float level = horse->targetHeading();
    s.frames(40);
    EXPECT_FLOAT_EQ(horse->targetHeading(), level);

    // One press of RUN and it stays on after the release; a second turns it off.
    ASSERT_TRUE(s.click("Canvas/Controls/RunButton"));
    s.frames(5);
    EXPECT_TRUE(horse->running());
    ASSERT_TRUE(s.click("Canvas/Controls/RunButton"));
    s.frames(5);
    EXPECT_FALSE(horse->running());
    // The presses moved the pointer the game reads onto RUN, the real one stayed in the middle:
    // the game is shown it there again, so waiting for the next warp leans nothing.
    s.push(SDL_MOUSEMOTION, glm::vec2(spot(0.5f)));
    s.frames(1);

    // The mouse far to the right leans right: a 5-degree step now, more after the cool-down.
    ASSERT_TRUE(pointTo(0.9f));
    s.frames(40);
    EXPECT_GE(horse->targetHeading(), level + 10.0f);
    const float right = horse->targetHeading();
    ASSERT_TRUE(pointTo(0.1f));
    s.frames(40);
    EXPECT_LT(horse->targetHeading(), right);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SettingsPress, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace hr::desktop

#endif
