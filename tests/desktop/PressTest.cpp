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
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/DesktopAds.h"
#include "desktop/DesktopGame.h"
#include "desktop/UiLayout.h"
#include "frontend/HorseSelection.h"
#include "frontend/TotalCurrency.h"
#include "locomotion/MyBaseController.h"
#include "platform/CharacterMotor.h"
#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "support/DesktopRun.h"
#include "support/ObjectPath.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

namespace fs = std::filesystem;

struct Shape {
    const char* name;
    int w, h;
    bool gles = false;                   // drawn through OpenGL ES 3.0
    PhoneShape phone = PhoneShape::None; // run as the phone does (the mouse is its one finger)
};
const Shape kShapes[] = {{"Wide16x9", 1280, 720},
                         {"Classic4x3", 1024, 768},
                         {"Portrait", 405, 878},
                         {"GlesWide16x9", 1280, 720, true},
                         {"PhonePortrait", 390, 845, true, PhoneShape::Portrait},
                         {"PhoneLandscape", 845, 390, true, PhoneShape::Landscape}};
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

// The parent process hands the test to a child under Xvfb; the child runs the body.
#define HR_RUN_UNDER_XVFB()                                                                                  \
    if (!std::getenv("HR_PRESS_CHILD")) {                                                                    \
        if (!test::onPath("xvfb-run"))                                                                       \
            GTEST_SKIP() << "xvfb-run is missing (package xvfb): pressing tests skipped";                    \
        test::runThisTestUnderXvfb("HR_PRESS_CHILD");                                                        \
        return;                                                                                              \
    }

using test::pathOf;

bool isControl(const UiElement& e) {
    if (e.virtualButton || e.slider) return true;
    return e.button && e.button->interactable;
}

// The window events SDL queues (from the X server, at times of its choosing), kept so that a
// missed press can say what happened to the window around it: losing focus lets go of every press.
struct WindowEvents {
    std::vector<std::string> seen;
    WindowEvents() = default;
    ~WindowEvents() { SDL_DelEventWatch(&WindowEvents::watch, this); }
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;
    // Once SDL is up (a game shut down takes its watches with it), and only once.
    void attach() {
        SDL_DelEventWatch(&WindowEvents::watch, this);
        SDL_AddEventWatch(&WindowEvents::watch, this);
    }
    static int watch(void* self, SDL_Event* e) {
        if (e->type == SDL_WINDOWEVENT)
            static_cast<WindowEvents*>(self)->seen.push_back(std::to_string(e->window.event) + " (" +
                                                             std::to_string(e->window.data1) + ", " +
                                                             std::to_string(e->window.data2) + ")");
        return 0;
    }
    std::string since(size_t from) const {
        std::string out;
        for (size_t i = from; i < seen.size(); ++i)
            out += (out.empty() ? "" : ", ") + seen[i];
        return out.empty() ? "none" : out;
    }
};

// The game, a frame at a time, pressed through SDL's event queue.
struct Player {
    Shape shape;
    fs::path dir;
    std::unique_ptr<DesktopGame> game;
    WindowEvents windowEvents;

    explicit Player(Shape s) : shape(s) {
        dir = fs::temp_directory_path() / ("hr-press-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Options o;
        o.prefs = (dir / "progress.db").string();
        DesktopFlags flags;
        flags.windowSize = {s.w, s.h};
        flags.gles = s.gles;
        flags.phone = s.phone;
        flags.unpaced = true;
        game = std::make_unique<DesktopGame>(o, flags);
    }
    ~Player() {
        game.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool open() {
        DesktopResult r;
        bool ok = game->open(r);
        EXPECT_TRUE(ok) << r.message;
        windowEvents.attach();
        return ok;
    }
    // Straight into level 1, as `horserace --level 0` does.
    bool openRace() {
        Options o;
        o.prefs = (dir / "progress.db").string();
        o.level = 0;
        DesktopFlags flags;
        flags.windowSize = {shape.w, shape.h};
        flags.unpaced = true;
        game = std::make_unique<DesktopGame>(o, flags);
        return open() && scene() == "GamePlay";
    }
    // Until the gates are open and the controls shown.
    bool untilRacing() {
        bool ok = until(
            [&] {
                return scene() == "GamePlay" && shown("Canvas/Controls/RunButton") &&
                       test::playerHorseStarted();
            },
            20.0);
        frames(2);
        return ok;
    }
    Engine& engine() { return game->engine(); }
    std::string scene() { return engine().scene().name(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            game->frame(1.0 / 60.0);
    }
    // Runs frames until `done` holds or `seconds` of game frames have passed.
    bool until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < int(seconds * 60.0); ++i) {
            if (done()) return true;
            game->frame(1.0 / 60.0);
        }
        return done();
    }

    const UiElement* element(const std::string& path) {
        for (const UiElement& e : game->layout().elements())
            if (pathOf(e.object) == path) return &e;
        return nullptr;
    }
    bool shown(const std::string& path) { return element(path) != nullptr; }

    uint32_t windowId() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }
    void mouse(Uint32 type, glm::vec2 p) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId();
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(std::lround(p.x));
        e.button.y = int(std::lround(p.y));
        SDL_PushEvent(&e);
    }
    void finger(Uint32 type, SDL_FingerID id, glm::vec2 p) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        // SDL gives a finger's place as a fraction of the window as it is, which need not be
        // the size asked for (a window fitted to the screen).
        glm::vec2 window(game->windowSize());
        e.tfinger.x = p.x / window.x;
        e.tfinger.y = p.y / window.y;
        e.tfinger.pressure = 1.0f;
        e.tfinger.windowID = windowId();
        SDL_PushEvent(&e);
    }
    void down(glm::vec2 p, bool touch, SDL_FingerID id = 1) {
        if (touch)
            finger(SDL_FINGERDOWN, id, p);
        else
            mouse(SDL_MOUSEBUTTONDOWN, p);
    }
    void up(glm::vec2 p, bool touch, SDL_FingerID id = 1) {
        if (touch)
            finger(SDL_FINGERUP, id, p);
        else
            mouse(SDL_MOUSEBUTTONUP, p);
    }

    void key(SDL_Keycode k) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = windowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            SDL_PushEvent(&e);
        }
        frames(1);
    }
    // A press and a release at one place of the window.
    void tap(glm::vec2 p, bool touch) {
        down(p, touch);
        frames(1);
        up(p, touch);
        frames(1);
    }
    // From the first launch, through the first-run notice, to the main menu.
    bool toMainMenu() {
        if (!until([&] { return shown("Canvas/Notice/OkButton"); }, 2.0)) {
            ADD_FAILURE() << "the first-run notice never showed";
            return false;
        }
        if (!click("Canvas/Notice/OkButton", false)) return false;
        bool ok =
            until([&] { return scene() == "MainMenu" && shown("Canvas/MainPanel/StableButton"); }, 10.0);
        EXPECT_TRUE(ok) << "the main menu never showed";
        return ok;
    }
    // From the main menu through the level list into level 1, until the gates are open.
    bool toRace() {
        if (!click("Canvas/MainPanel/PlayButton", false)) return false;
        frames(1);
        if (!click("Canvas/LevelPanel/Levels/Level1", true) || !click("Canvas/LevelPanel/PlayButton", false))
            return false;
        return untilRacing();
    }

    // Presses the control at `path` where it is drawn; true when the press landed on it.
    bool pressDown(const std::string& path, bool touch, SDL_FingerID id = 1) {
        const UiElement* e = element(path);
        EXPECT_NE(e, nullptr) << path << " is not on the " << scene() << " screen";
        if (!e) return false;
        const SceneObject* target = e->object;
        const Button* button = e->button;
        const glm::vec2 at = e->rect.centre(); // the layout is rebuilt by the frame
        const size_t eventsBefore = windowEvents.seen.size();
        down(at, touch, id);
        frames(1);
        if (game->pressedObject() == target) return true;
        glm::ivec2 window = game->windowSize();
        const UiLayout& now = game->layout();
        UiHit hit = now.hitTest(at);
        ADD_FAILURE() << "the " << (touch ? "touch" : "click") << " at the centre of " << path << " (" << at.x
                      << ", " << at.y << ") landed on "
                      << (game->pressedObject() ? pathOf(game->pressedObject()) : "nothing") << "; window "
                      << window.x << "x" << window.y << " (asked " << shape.w << "x" << shape.h
                      << "), laid out for " << now.windowSize().x << "x" << now.windowSize().y
                      << ", the layout now has there "
                      << (hit.element >= 0 ? pathOf(now.elements()[size_t(hit.element)].object) : "nothing")
                      << (target->activeInHierarchy() ? "" : "; the button is no longer active")
                      << (button && !button->interactable ? "; the button is not interactable" : "")
                      << (game->ads().showing() ? "; an advertising card is showing" : "")
                      << "; SDL window events in that frame (SDL_WindowEventID and data): "
                      << windowEvents.since(eventsBefore);
        return false;
    }
    void release(const std::string& path, bool touch, SDL_FingerID id = 1) {
        const UiElement* e = element(path);
        up(e ? e->rect.centre() : glm::vec2(1, 1), touch, id);
        frames(1);
    }
    bool click(const std::string& path, bool touch) {
        const UiElement* e = element(path);
        if (!e) {
            ADD_FAILURE() << path << " is not on the " << scene() << " screen";
            return false;
        }
        glm::vec2 c = e->rect.centre();
        if (!pressDown(path, touch)) return false;
        up(c, touch);
        frames(1);
        return true;
    }

    // Every control a player can see on this screen (those under `roots`, the screen's panels)
    // lies inside the window and takes a press at its centre: nothing drawn over it swallows it.
    void expectNoControlCovered(const char* screen, std::initializer_list<const char*> roots) {
        SCOPED_TRACE(screen);
        const auto& all = game->layout().elements();
        int controls = 0;
        for (const UiElement& e : all) {
            std::string path = pathOf(e.object);
            bool mine = false;
            for (const char* r : roots)
                mine = mine || path.rfind(std::string(r) + "/", 0) == 0;
            if (!mine || !isControl(e)) continue;
            ++controls;
            EXPECT_GE(e.rect.x, 0.0f) << path << " runs off the left edge";
            EXPECT_GE(e.rect.y, 0.0f) << path << " runs off the top edge";
            EXPECT_LE(e.rect.x + e.rect.w, float(shape.w) + 0.5f) << path << " runs off the right edge";
            EXPECT_LE(e.rect.y + e.rect.h, float(shape.h) + 0.5f) << path << " runs off the bottom edge";
            UiHit hit = game->layout().hitTest(e.rect.centre());
            const SceneObject* got = hit.element >= 0 ? all[size_t(hit.element)].object : nullptr;
            std::string cover = got ? pathOf(got) : "nothing";
            for (size_t i = all.size(); !got && hit.blocked && i-- > 0;)
                if (all[i].rect.contains(e.rect.centre()) && UiLayout::catchesPresses(all[i])) {
                    cover = pathOf(all[i].object);
                    break;
                }
            EXPECT_EQ(got, e.object) << path << " is covered at its centre by " << cover;
        }
        EXPECT_GT(controls, 0) << "no control to press on this screen";
    }
};

class Pressing : public ::testing::TestWithParam<Shape> {};

// From the first launch through the menus: the notice, the main menu, the stable (paging both
// ways, selecting), the settings, the level list, into a race.
TEST_P(Pressing, MenusAnswerMouseAndTouchWhereTheyAreDrawn) {
    HR_RUN_UNDER_XVFB();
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
    HR_RUN_UNDER_XVFB();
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
    HR_RUN_UNDER_XVFB();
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
    HR_RUN_UNDER_XVFB();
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
    HR_RUN_UNDER_XVFB();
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
    HR_RUN_UNDER_XVFB();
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

INSTANTIATE_TEST_SUITE_P(Shapes, Pressing, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });
// The cards are drawn from the window's size alone: the three window shapes, the phone's finger.
INSTANTIATE_TEST_SUITE_P(Shapes, PressingAds, ::testing::Values(kShapes[0], kShapes[1], kShapes[4]),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

} // namespace
} // namespace hr::desktop
#endif
