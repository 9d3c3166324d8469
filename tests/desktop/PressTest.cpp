// The real desktop game under Xvfb, pressed where the player sees its controls: each screen's
// visible buttons are found through the layout at their drawn rectangles, real SDL mouse and touch
// events go onto SDL's queue at their centres, and each press must land on that button and do
// what it is for (a turn changes the heading by 5 degrees, Run raises the speed, Jump leaves the
// ground, pause pauses, Replay and Home lead on from the result panels). Every screen is also
// checked for controls off screen or covered by something drawn over them. Three window shapes:
// 16:9, 4:3 and a portrait phone; then 16:9 drawn with OpenGL ES, and the phone-shaped run
// (upright and on its side) as the phone build runs.
//
// Each case runs itself again in a child process under xvfb-run, so it never opens a window on
// the developer's own display; without xvfb-run it is skipped with one line.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <SDL.h>

#include <cmath>
#include <string>

#include "frontend/HorseSelection.h"
#include "frontend/TotalCurrency.h"
#include "locomotion/MyBaseController.h"
#include "platform/CharacterMotor.h"
#include "platform/Clock.h"
#include "race/GameManager.h"
#include "support/DesktopDriver.h"

namespace hr::desktop {
namespace {

using test::pathOf;
using Shape = test::WindowShape;

const Shape kShapes[] = {{"Wide16x9", 1280, 720},
                         {"Classic4x3", 1024, 768},
                         {"Portrait", 405, 878},
                         {"GlesWide16x9", 1280, 720, true},
                         {"PhonePortrait", 390, 845, true, PhoneShape::Portrait},
                         {"PhoneLandscape", 845, 390, true, PhoneShape::Landscape}};

// The game pressed as a player presses it, with the ways into a race these tests take.
struct Player : test::DesktopDriver {
    using DesktopDriver::DesktopDriver;
    // Straight into level 1, as `horserace --level 0` does.
    bool openRace() { return openAtLevel(0) && scene() == "GamePlay"; }
    // From the main menu through the level list into level 1, until the gates are open.
    bool toRace() {
        if (!click("Canvas/MainPanel/PlayButton", false)) return false;
        frames(1);
        if (!click("Canvas/LevelPanel/Levels/Level1", true) || !click("Canvas/LevelPanel/PlayButton", false))
            return false;
        return untilRacing();
    }
};

class Pressing : public ::testing::TestWithParam<Shape> {};

// From the first launch through the menus: the notice, the main menu, the stable (paging both
// ways, selecting), the settings, the level list, into a race.
TEST_P(Pressing, MenusAnswerMouseAndTouchWhereTheyAreDrawn) {
    HR_DESKTOP_UNDER_XVFB();
    Player p(GetParam());
    ASSERT_TRUE(p.open());
    ASSERT_EQ(p.scene(), "Splash");
    ASSERT_TRUE(p.until([&] { return p.shown("Canvas/Notice/OkButton"); }, 2.0)) << "the first-run notice";
    p.expectNoControlCovered("first-run notice", {"Canvas/Notice"});
    ASSERT_TRUE(p.toMainMenu());
    p.expectNoControlCovered("main menu", {"Canvas/MainPanel"});

    // The stable, by touch and by mouse.
    ASSERT_TRUE(p.click("Canvas/MainPanel/StableButton", true));
    p.frames(2);
    ASSERT_TRUE(p.shown("Canvas/StablePanel/NextButton"));
    p.expectNoControlCovered("stable", {"Canvas/StablePanel"});
    auto* shop = p.engine().scene().find("Canvas/StablePanel")->getComponent<HorseSelection>();
    ASSERT_TRUE(p.click("Canvas/StablePanel/NextButton", true));
    EXPECT_EQ(shop->current_horseIndex, 1);
    ASSERT_TRUE(p.click("Canvas/StablePanel/PrevButton", false));
    EXPECT_EQ(shop->current_horseIndex, 0);
    ASSERT_TRUE(p.click("Canvas/StablePanel/SelectButton", false));
    EXPECT_TRUE(p.shown("Canvas/StablePanel/SelectedMark"));
    ASSERT_TRUE(p.click("Canvas/StablePanel/BackButton", true));
    ASSERT_TRUE(
        p.until([&] { return p.scene() == "MainMenu" && p.shown("Canvas/MainPanel/SettingsButton"); }, 10.0));

    // Settings: a slider dragged by a finger, then closed.
    ASSERT_TRUE(p.click("Canvas/MainPanel/SettingsButton", false));
    p.frames(1);
    p.expectNoControlCovered("settings", {"Canvas/SettingsPanel"});
    const UiElement* music = p.element("Canvas/SettingsPanel/MusicSlider");
    ASSERT_NE(music, nullptr);
    Slider* slider = music->slider; // the layout's elements are rebuilt by every frame
    glm::vec2 left(music->rect.x + music->rect.h * 0.5f, music->rect.centre().y);
    p.down(left, true);
    p.frames(1);
    p.up(left, true);
    p.frames(1);
    // The finger's place goes through 0..1 and back to pixels: a rounding's worth off the end.
    EXPECT_NEAR(slider->value(), slider->minValue, 1e-4f);
    ASSERT_TRUE(p.click("Canvas/SettingsPanel/CloseButton", true));
    p.frames(1);
    EXPECT_FALSE(p.shown("Canvas/SettingsPanel/CloseButton"));

    // The level list, and level 1.
    ASSERT_TRUE(p.click("Canvas/MainPanel/PlayButton", false));
    p.frames(1);
    p.expectNoControlCovered("levels", {"Canvas/LevelPanel"});
    ASSERT_TRUE(p.click("Canvas/LevelPanel/Levels/Level1", true));
    ASSERT_TRUE(p.click("Canvas/LevelPanel/PlayButton", false));
    EXPECT_TRUE(p.until([&] { return p.scene() == "GamePlay"; }, 20.0)) << "the race never loaded";
}

// The race's controls, by touch and mouse, once the gates open: the turn buttons turn by 5
// degrees, Run (held by one finger while another taps a turn) speeds the horse up, Jump lifts it,
// the pause button pauses and Resume carries on.
TEST_P(Pressing, RaceControlsSteerTheHorse) {
    HR_DESKTOP_UNDER_XVFB();
    Player p(GetParam());
    ASSERT_TRUE(p.openRace());
    ASSERT_TRUE(p.untilRacing()) << "the race never started";
    p.expectNoControlCovered("race", {"Canvas/Controls", "Canvas/HUD"});
    MyBaseController* horse = GameManager::inst->horseController.get();
    CharacterMotor* motor = horse->sceneObject().getComponent<CharacterMotor>();
    ASSERT_NE(motor, nullptr);

    float heading = horse->targetHeading();
    ASSERT_TRUE(p.click("Canvas/Controls/RightButton", true));
    EXPECT_FLOAT_EQ(horse->targetHeading(), heading + 5.0f) << "a tap on > turns right by 5 degrees";
    ASSERT_TRUE(p.click("Canvas/Controls/LeftButton", false));
    EXPECT_FLOAT_EQ(horse->targetHeading(), heading) << "a click on < turns back";

    auto speed = [&] {
        glm::vec3 v = motor->velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    };
    float cruising = speed();
    ASSERT_TRUE(p.pressDown("Canvas/Controls/RunButton", true, 1));
    p.frames(30);
    // A second finger taps a turn while the first holds Run.
    ASSERT_TRUE(p.element("Canvas/Controls/RightButton"));
    glm::vec2 right = p.element("Canvas/Controls/RightButton")->rect.centre();
    p.down(right, true, 2);
    p.frames(1);
    p.up(right, true, 2);
    p.frames(1);
    EXPECT_FLOAT_EQ(horse->targetHeading(), heading + 5.0f) << "a tap by a second finger while Run is held";
    EXPECT_TRUE(horse->running()) << "Run stays held while the other finger taps";
    // Drawn at 60 frames a second over 50 physics ticks, the galloping horse moves on every
    // frame by about the same step: none stands still, none jumps a double step.
    float lastStep = -1.0f;
    glm::vec3 last = p.game->drawnPosition(horse->sceneObject());
    for (int i = 0; i < 30; ++i) {
        p.frames(1);
        glm::vec3 now = p.game->drawnPosition(horse->sceneObject());
        float step = glm::length(glm::vec2(now.x - last.x, now.z - last.z));
        EXPECT_GT(step, 0.05f) << "frame " << i << ": the drawn horse stood still";
        if (lastStep > 0.0f) {
            EXPECT_LT(step, lastStep * 1.5f) << "frame " << i << ": the drawn horse leapt";
        }
        lastStep = step;
        last = now;
    }
    EXPECT_GT(speed(), cruising + 1.0f) << "holding Run speeds the horse up";
    p.release("Canvas/Controls/RunButton", true, 1);
    p.frames(2);
    EXPECT_FALSE(horse->running());

    ASSERT_TRUE(p.until([&] { return motor->isGrounded(); }, 2.0));
    float ground = horse->transform().position().y;
    ASSERT_TRUE(p.pressDown("Canvas/Controls/JumpButton", false));
    float highest = ground;
    for (int i = 0; i < 30; ++i) {
        p.frames(1);
        highest = std::max(highest, horse->transform().position().y);
    }
    p.release("Canvas/Controls/JumpButton", false);
    EXPECT_GT(highest, ground + 0.5f) << "Jump leaves the ground";

    ASSERT_TRUE(p.click("Canvas/HUD/PauseButton", true));
    p.frames(1);
    EXPECT_EQ(p.engine().clock().timeScale(), 0.0f) << "the pause button pauses";
    ASSERT_TRUE(p.shown("Canvas/PausePanel/ResumeButton"));
    p.expectNoControlCovered("pause", {"Canvas/PausePanel"});
    ASSERT_TRUE(p.click("Canvas/PausePanel/ResumeButton", false));
    p.frames(1);
    EXPECT_GT(p.engine().clock().timeScale(), 0.0f) << "Resume carries on";
}

// The screens that end a race: the failure panel's Replay starts the race again, the results
// panel's Home goes back to the menu. The race is ended through the director (the way there is
// not what is tested); every press is a real one on the drawn panel.
TEST_P(Pressing, ResultPanelsAnswerWhereTheyAreDrawn) {
    HR_DESKTOP_UNDER_XVFB();
    Player p(GetParam());
    ASSERT_TRUE(p.openRace());
    ASSERT_TRUE(p.untilRacing());
    GameManager::inst->LevelFailed();
    p.frames(1);
    ASSERT_TRUE(p.shown("Canvas/LevelFailed/ReplayButton"));
    p.expectNoControlCovered("level failed", {"Canvas/LevelFailed"});
    EXPECT_FALSE(p.element("Canvas/Controls/RunButton") &&
                 p.game->layout().hitTest(p.element("Canvas/Controls/RunButton")->rect.centre()).element >= 0)
        << "the race's controls are not pressable through the failure panel";
    uint64_t race = p.engine().sceneSerial();
    ASSERT_TRUE(p.click("Canvas/LevelFailed/ReplayButton", true));
    ASSERT_TRUE(p.until([&] { return p.engine().sceneSerial() != race; }, 20.0))
        << "Replay did not load the race again";
    ASSERT_TRUE(p.untilRacing()) << "the race did not start again";

    GameManager::inst->LevelComplete();
    p.frames(1);
    ASSERT_TRUE(p.shown("Canvas/LevelComplete/HomeButton"));
    p.expectNoControlCovered("level complete", {"Canvas/LevelComplete"});
    ASSERT_TRUE(p.click("Canvas/LevelComplete/HomeButton", false));
    EXPECT_TRUE(p.until([&] { return p.scene() == "MainMenu"; }, 15.0)) << "Home did not lead to the menu";
}

// The advertising cards, pressed where they are drawn. The main menu's free-coins button plays a
// rewarded video: while it runs a press on the menu behind it does nothing, and the reward lands
// once it has run to the end; played again and skipped with its button, it closes and grants
// nothing. After a race the interstitial's close button does nothing until it is offered, then
// closes the card, the race's time scale comes back and the results panel takes presses again.
class PressingAds : public Pressing {};
TEST_P(PressingAds, AdCardsAnswerWhereTheyAreDrawn) {
    HR_DESKTOP_UNDER_XVFB();
    Player p(GetParam());
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.toMainMenu());
    const DesktopAds& ads = p.game->ads();
    auto coins = [&] { return TotalCurrency::Static ? TotalCurrency::Static->getCurrencyCount() : -1; };
    auto cardButton = [&] { return DesktopAds::layout(glm::vec2(p.game->windowSize())).button.centre(); };
    ASSERT_TRUE(p.until([&] { return coins() >= 0; }, 1.0)) << "the menu has no wallet";
    const int before = coins();

    ASSERT_TRUE(p.click("Canvas/MainPanel/FreeCoinsButton", true));
    ASSERT_EQ(ads.card(), DesktopAds::Card::Rewarded) << "the free-coins button plays a rewarded video";
    glm::vec2 stable = p.element("Canvas/MainPanel/StableButton")->rect.centre();
    p.down(stable, false);
    p.frames(1);
    EXPECT_EQ(p.game->pressedObject(), nullptr) << "a press behind the card reaches the menu";
    p.up(stable, false);
    p.frames(1);
    EXPECT_FALSE(p.shown("Canvas/StablePanel/NextButton")) << "the stable opened behind the card";
    EXPECT_TRUE(p.until([&] { return !ads.showing(); }, DesktopAds::kRewardedLength + 1.0))
        << "the video never ended";
    EXPECT_EQ(coins(), before + 500) << "watched to the end, the video pays its reward";

    ASSERT_TRUE(p.click("Canvas/MainPanel/FreeCoinsButton", false));
    ASSERT_EQ(ads.card(), DesktopAds::Card::Rewarded);
    p.frames(60);
    p.tap(cardButton(), true);
    EXPECT_FALSE(ads.showing()) << "the skip button closes the video";
    p.frames(int((DesktopAds::kRewardedLength - 0.5) * 60.0)); // past where it would have ended
    EXPECT_EQ(coins(), before + 500) << "a skipped video pays nothing";

    // Past the races a fresh player is spared, the end of a race shows an interstitial.
    p.engine().prefs().setInt(AdPacing::kRequestsKey, AdPacing().graceRequests);
    ASSERT_TRUE(p.toRace()) << "the race never started";
    const float raceScale = p.engine().clock().timeScale();
    GameManager::inst->LevelComplete();
    p.frames(1);
    EXPECT_EQ(p.engine().clock().timeScale(), 0.0f) << "the game stands still behind the card";
    ASSERT_EQ(ads.card(), DesktopAds::Card::Interstitial) << "the end of the race shows an interstitial";
    ASSERT_TRUE(p.shown("Canvas/LevelComplete/HomeButton"));
    glm::vec2 home = p.element("Canvas/LevelComplete/HomeButton")->rect.centre();
    p.tap(home, false);
    p.tap(cardButton(), true);
    EXPECT_EQ(ads.card(), DesktopAds::Card::Interstitial) << "closed before its close button is offered";
    EXPECT_EQ(p.scene(), "GamePlay") << "Home was pressed through the card";
    ASSERT_TRUE(p.until([&] { return ads.closeAvailable(); }, DesktopAds::kCloseAfter + 1.0));
    p.tap(cardButton(), false);
    EXPECT_FALSE(ads.showing()) << "the close button closes the card once offered";
    EXPECT_EQ(p.engine().clock().timeScale(), raceScale) << "the time scale comes back";
    ASSERT_TRUE(p.click("Canvas/LevelComplete/HomeButton", true));
    EXPECT_TRUE(p.until([&] { return p.scene() == "MainMenu"; }, 15.0)) << "Home did not lead to the menu";
}

// F11 switches the window to fullscreen (the whole 16:10 Xvfb screen): every control of the menu
// and of the race is still on screen, uncovered, and takes a press at its drawn place.
TEST(PressingFullscreen, EveryControlStaysOnScreenAndPressable) {
    HR_DESKTOP_UNDER_XVFB();
    Player p(kShapes[0]);
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.toMainMenu());
    p.key(SDLK_F11);
    ASSERT_TRUE(p.game->fullscreen()) << "F11 did not switch to fullscreen";
    ASSERT_TRUE(p.until([&] { return p.game->windowSize() == glm::ivec2(1920, 1200); }, 2.0))
        << "the window never filled the screen: " << p.game->windowSize().x << "x" << p.game->windowSize().y;
    p.frames(1);
    p.shape.w = 1920;
    p.shape.h = 1200;
    p.expectNoControlCovered("main menu, fullscreen", {"Canvas/MainPanel"});
    ASSERT_TRUE(p.click("Canvas/MainPanel/StableButton", true));
    p.frames(2);
    p.expectNoControlCovered("stable, fullscreen", {"Canvas/StablePanel"});
    ASSERT_TRUE(p.click("Canvas/StablePanel/BackButton", false));
    ASSERT_TRUE(
        p.until([&] { return p.scene() == "MainMenu" && p.shown("Canvas/MainPanel/PlayButton"); }, 10.0));
    ASSERT_TRUE(p.toRace()) << "the race never started";
    p.expectNoControlCovered("race, fullscreen", {"Canvas/Controls", "Canvas/HUD"});
    MyBaseController* horse = GameManager::inst->horseController.get();
    float heading = horse->targetHeading();
    ASSERT_TRUE(p.click("Canvas/Controls/LeftButton", true));
    EXPECT_FLOAT_EQ(horse->targetHeading(), heading - 5.0f);
    ASSERT_TRUE(p.click("Canvas/HUD/PauseButton", false));
    p.frames(1);
    EXPECT_EQ(p.engine().clock().timeScale(), 0.0f) << "the pause button pauses";

    p.key(SDLK_F11);
    EXPECT_FALSE(p.game->fullscreen());
    EXPECT_TRUE(p.until([&] { return p.game->windowSize() == glm::ivec2(1280, 720); }, 2.0))
        << "back from fullscreen the window is " << p.game->windowSize().x << "x" << p.game->windowSize().y;
}

// A window that changes size between two pictures (fitted to the screen, resized by the player) is
// pressed where its controls are drawn for the new size, by a finger and by the mouse, before any
// frame has drawn it anew: the press used to be looked up in the layout of the old size.
TEST(PressingResized, APressBeforeTheNextPictureLandsWhereTheControlsNowAre) {
    HR_DESKTOP_UNDER_XVFB();
    Player p(kShapes[0]);
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.toMainMenu());
    const std::string target = "Canvas/MainPanel/RateUsButton"; // off centre: it moves with the shape
    struct Case {
        glm::ivec2 size;
        bool touch;
    } cases[] = {{{1024, 768}, true}, {{1280, 720}, false}, {{1024, 768}, false}, {{1280, 720}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.touch ? "touch" : "mouse") + " at " + std::to_string(c.size.x));
        SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), c.size.x, c.size.y);
        ASSERT_EQ(p.game->windowSize(), c.size) << "the window was not resized at once";
        UiLayout now;
        now.build(p.engine().scene(), glm::vec2(c.size));
        const UiElement* e = nullptr;
        for (const UiElement& el : now.elements())
            if (pathOf(el.object) == target) e = &el;
        ASSERT_NE(e, nullptr);
        const glm::vec2 at = e->rect.centre();
        p.down(at, c.touch);
        p.frames(1);
        EXPECT_EQ(p.game->pressedObject(), e->object)
            << "the press at (" << at.x << ", " << at.y << ") landed on "
            << (p.game->pressedObject() ? pathOf(p.game->pressedObject()) : "nothing");
        p.up({1.0f, 1.0f}, c.touch); // let go off the button: no address is opened
        p.frames(2);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Pressing, ::testing::ValuesIn(kShapes), test::shapeName);
// The cards are drawn from the window's size alone: the three window shapes, the phone's finger.
INSTANTIATE_TEST_SUITE_P(Shapes, PressingAds, ::testing::Values(kShapes[0], kShapes[1], kShapes[4]),
                         test::shapeName);

} // namespace
} // namespace hr::desktop
#endif
