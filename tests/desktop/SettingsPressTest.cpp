// The settings panel in the real desktop game under Xvfb, pressed where it is drawn: every page's
// controls take a press at their centre and do what they say (the window goes fullscreen, the
// filtering changes in the renderer), the choices are there again after a restart, and in a race
// a toggled Run stays on after its press and the mouse steers when steering is by tilt. Wide and
// portrait windows; each case runs in a child process under xvfb-run, or is skipped without it.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <SDL.h>

#include <cmath>
#include <string>

#include "frontend/PlayerSettings.h"
#include "locomotion/MyBaseController.h"
#include "platform/Text.h"
#include "race/GameManager.h"
#include "support/DesktopDriver.h"

namespace hr::desktop {
namespace {

using Shape = test::WindowShape;
const Shape kShapes[] = {{"Wide16x9", 1280, 720}, {"Portrait", 405, 878}};

constexpr const char* kPanel = "Canvas/SettingsPanel/";

// One run of the game on a store kept in `dir` across runs, opened at once (into a race when a
// level is given).
struct Session : test::DesktopDriver {
    Session(Shape s, const std::filesystem::path& dir, int level = -1) : DesktopDriver(s, dir) {
        if (level >= 0)
            openAtLevel(level);
        else
            open();
    }
    std::string label(const std::string& button) {
        SceneObject* o = engine().scene().find(std::string(kPanel) + button + "/Label");
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "(no label)";
    }
    // Every control of the open page lies in the window and takes a press at its centre.
    void expectPagePressable(const char* page) { expectNoControlCovered(page, {"Canvas/SettingsPanel"}, 4); }
};

struct SettingsPress : ::testing::TestWithParam<Shape> {
    test::TempDir store{"settings-press"};
    const std::filesystem::path& dir = store.path();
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
    ASSERT_TRUE(s.click(std::string(kPanel) + "ControlsPage/SensitivitySlider", false, at));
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
    HR_DESKTOP_UNDER_XVFB();
    {
        Session s(GetParam(), dir);
        ASSERT_TRUE(s.toMainMenu());
        ASSERT_TRUE(s.click("Canvas/MainPanel/SettingsButton"));
        s.expectPagePressable("sound");
        ASSERT_NO_FATAL_FAILURE(chooseControls(s));
        ASSERT_NO_FATAL_FAILURE(chooseDisplay(s));
        ASSERT_NO_FATAL_FAILURE(chooseKeys(s));
        ASSERT_NO_FATAL_FAILURE(fullscreenAndBack(s));
    }
    Session again(GetParam(), dir);
    ASSERT_TRUE(again.toMainMenu());
    expectChoicesKept(again);
}

TEST_P(SettingsPress, ARaceRunsByToggleAndSteersByTheMouseWhenChosen) {
    HR_DESKTOP_UNDER_XVFB();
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
    s.mouse(SDL_MOUSEMOTION, glm::vec2(spot(0.5f)));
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

INSTANTIATE_TEST_SUITE_P(Shapes, SettingsPress, ::testing::ValuesIn(kShapes), test::shapeName);

} // namespace
} // namespace hr::desktop

#endif
