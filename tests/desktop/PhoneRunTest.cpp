// The phone-shaped run of the desktop game: the app sent to the background pauses a race and
// silences it, coming back resumes what going away paused; Back pauses in a race and goes one panel
// back in the menus; the mouse plays a single finger.
// On the real scenes, with SDL events made by hand (no window needed).
#ifdef HR_HAS_DESKTOP
#include <gtest/gtest.h>

#include "desktop/DesktopAds.h"
#include "desktop/InputMapper.h"
#include "desktop/PhoneRun.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

struct PhoneWorld : test::TestWorld {
    DesktopAds ads{AdPacing::off()};
    std::unique_ptr<InputMapper> mapper;
    std::unique_ptr<AppLifecycle> lifecycle;
    UiLayout layout;
    std::vector<bool> soundPaused;

    PhoneWorld() {
        ads.setHooks({[this] { return double(clock().unscaledTime()); },
                      [this] { return clock().timeScale(); }, [this](float s) { clock().setTimeScale(s); },
                      [](bool) {}});
        mapper = std::make_unique<InputMapper>(*engine, ads, Bindings::defaults());
        lifecycle =
            std::make_unique<AppLifecycle>(*engine, *mapper, [this](bool p) { soundPaused.push_back(p); });
    }
    void app(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        EXPECT_TRUE(lifecycle->handle(e));
    }
    void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        mapper->handle(e, {1280, 720}, layout);
        e.type = SDL_KEYUP;
        mapper->handle(e, {1280, 720}, layout);
    }
    bool active(const char* path) {
        SceneObject* o = scene().find(path);
        return o && o->activeInHierarchy();
    }
    // Level 1 from its scene, until the gates are open and the controls show.
    void startRace() {
        PlayerPrefsManager::setCurrentLevel(0);
        engine->scenes().loadNow("GamePlay");
        for (int i = 0; i < 60 * 15 && !active("Canvas/Controls"); ++i)
            frames(1);
        ASSERT_TRUE(active("Canvas/Controls")) << "the race never started";
        frames(30);
    }
};

TEST(PhoneLifecycle, GoingToTheBackgroundPausesARaceAndComingBackResumesIt) {
    PhoneWorld w;
    w.startRace();
    const float raceTime = w.clock().time();
    SDL_Event run{};
    run.type = SDL_KEYDOWN;
    run.key.keysym.sym = SDLK_UP;
    w.mapper->handle(run, {1280, 720}, w.layout);
    ASSERT_TRUE(w.input().getButton("Run"));

    w.app(SDL_APP_WILLENTERBACKGROUND);
    w.app(SDL_APP_DIDENTERBACKGROUND);
    EXPECT_TRUE(w.lifecycle->inBackground());
    EXPECT_TRUE(w.active("Canvas/PausePanel"));
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    EXPECT_FALSE(w.input().getButton("Run")) << "nothing stays held while away";
    EXPECT_EQ(w.soundPaused, std::vector<bool>{true});
    w.frames(60);
    EXPECT_EQ(w.clock().time(), raceTime) << "the race clock stands still while away";

    w.app(SDL_APP_WILLENTERFOREGROUND);
    w.app(SDL_APP_DIDENTERFOREGROUND);
    w.frames(1);
    EXPECT_FALSE(w.lifecycle->inBackground());
    EXPECT_FALSE(w.active("Canvas/PausePanel"));
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
    EXPECT_EQ(w.soundPaused, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.engine->contentErrors(), 0) << w.engine->lastContentError();
}

TEST(PhoneLifecycle, ARaceThePlayerPausedStaysPausedAfterComingBack) {
    PhoneWorld w;
    w.startRace();
    w.key(SDLK_AC_BACK); // the phone's Back pauses a race
    ASSERT_TRUE(w.active("Canvas/PausePanel"));
    w.app(SDL_APP_WILLENTERBACKGROUND);
    w.app(SDL_APP_DIDENTERFOREGROUND);
    w.frames(1);
    EXPECT_TRUE(w.active("Canvas/PausePanel"));
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    w.key(SDLK_AC_BACK); // and Back on the pause panel resumes
    w.frames(1);
    EXPECT_FALSE(w.active("Canvas/PausePanel"));
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
}

TEST(PhoneLifecycle, BackGoesOnePanelBackInTheMenus) {
    PhoneWorld w;
    w.engine->scenes().loadNow("MainMenu");
    w.frames(5);
    ASSERT_TRUE(w.active("Canvas/MainPanel"));
    struct Case {
        const char* opener; // the main panel's button
        const char* panel;  // what it opens, which Back closes
        SDL_Keycode back;
    };
    for (const Case& c : {Case{"Canvas/MainPanel/PlayButton", "Canvas/LevelPanel", SDLK_ESCAPE},
                          Case{"Canvas/MainPanel/SettingsButton", "Canvas/SettingsPanel", SDLK_AC_BACK}}) {
        ASSERT_TRUE(w.scene().find(c.opener)->getComponent<Button>()->click());
        w.frames(2);
        ASSERT_TRUE(w.active(c.panel)) << c.panel;
        w.key(c.back);
        w.frames(2);
        EXPECT_FALSE(w.active(c.panel)) << c.panel;
        EXPECT_TRUE(w.active("Canvas/MainPanel")) << c.panel;
    }
    // On the main panel itself Back has nothing to close; the menu stays.
    w.key(SDLK_ESCAPE);
    w.frames(2);
    EXPECT_EQ(w.scene().name(), "MainMenu");
    EXPECT_TRUE(w.active("Canvas/MainPanel"));
    // Away and back in a menu: nothing to pause, nothing resumed.
    w.app(SDL_APP_WILLENTERBACKGROUND);
    w.app(SDL_APP_DIDENTERFOREGROUND);
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
}

TEST(PhoneRun, TheMouseIsOneFingerThatNeverHovers) {
    const glm::vec2 window{400, 800};
    auto mouse = [](Uint32 type, Uint8 button, Uint32 held, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.state = held;
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
        } else {
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
            e.button.which = which;
        }
        return e;
    };
    struct Case {
        SDL_Event in;
        Uint32 finger; // 0: no finger event
    };
    const Case cases[] = {
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 200, 200), SDL_FINGERDOWN},
        {mouse(SDL_MOUSEMOTION, 0, SDL_BUTTON_LMASK, 200, 200), SDL_FINGERMOTION},
        {mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 200, 200), SDL_FINGERUP},
        {mouse(SDL_MOUSEMOTION, 0, 0, 200, 200), 0},                    // hovering
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 200, 200), 0}, // a phone has one finger here
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 200, 200, SDL_TOUCH_MOUSEID),
         0}, // SDL's copy of a touch
    };
    for (const Case& c : cases) {
        SDL_Event f{};
        const bool made = mouseAsFinger(c.in, window, f);
        EXPECT_EQ(made, c.finger != 0) << c.in.type;
        if (!made) continue;
        EXPECT_EQ(f.type, c.finger);
        EXPECT_FLOAT_EQ(f.tfinger.x, 0.5f);
        EXPECT_FLOAT_EQ(f.tfinger.y, 0.25f);
    }
}

} // namespace
} // namespace hr::desktop
#endif
