// Devices onto the game, with SDL events made by hand (no window needed): clicks land on release
// over the same button, keys press the on-screen turn buttons and repeat while held, Run and Jump
// hold their inputs, fingers hold virtual buttons independently, sliders drag, Escape and focus
// loss pause a race (and Escape resumes it), and an advertisement card takes every press.
#ifdef HR_HAS_DESKTOP
#include <gtest/gtest.h>

#include "desktop/DesktopAds.h"
#include "desktop/InputMapper.h"
#include "frontend/GameSettings.h"
#include "frontend/PlayerSettings.h"
#include "platform/Image.h"
#include "platform/RectTransform.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

class Clicks : public Component {
public:
    int left = 0, right = 0, play = 0, resume = 0;
    void Left() { ++left; }
    void Right() { ++right; }
    void Play() { ++play; }
    void Resume() { ++resume; }
    static void reflect(TypeBuilder<Clicks>& t) {
        t.method("Left", &Clicks::Left)
            .method("Right", &Clicks::Right)
            .method("Play", &Clicks::Play)
            .method("Resume", &Clicks::Resume);
    }
};

struct InputWorld : test::TestWorld {
    DesktopAds ads{AdPacing::off()};
    double now = 0;
    UiLayout layout;
    std::unique_ptr<InputMapper> mapper;
    Clicks* clicks = nullptr;
    SceneObject* canvas = nullptr;
    SceneObject* controls = nullptr;

    explicit InputWorld(const char* sceneName = "Test") {
        registry.add<Clicks>("Clicks");
        engine->newScene(sceneName);
        ads.setHooks({[this] { return now; }, [this] { return clock().timeScale(); },
                      [this](float s) { clock().setTimeScale(s); }, [](bool) {}});
        clicks = scene().createObject("Counter").addComponent<Clicks>();
        canvas = &scene().createObject("Canvas");
        canvas->addComponent<Canvas>();
        controls = &element("Controls", *canvas, {0, 0}, {1280, 720});
        button("LeftButton", *controls, {-500, -250}, "Left");
        button("RightButton", *controls, {-300, -250}, "Right");
        button("Play", *canvas, {0, 200}, "Play");
        SceneObject& jump = element("JumpButton", *controls, {500, -250}, {120, 120});
        jump.addComponent<Image>();
        jump.addComponent<VirtualButton>()->buttonName = "Jump";
        SceneObject& run = element("RunButton", *controls, {300, -250}, {120, 120});
        run.addComponent<Image>();
        run.addComponent<VirtualButton>()->buttonName = "Run";
        mapper = std::make_unique<InputMapper>(*engine, ads, Bindings::defaults());
        relayout();
    }
    SceneObject& element(const std::string& name, SceneObject& parent, glm::vec2 pos, glm::vec2 size) {
        SceneObject& o = scene().createObject(name, &parent.transform());
        auto* rt = o.addComponent<RectTransform>();
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return o;
    }
    Button& button(const std::string& name, SceneObject& parent, glm::vec2 pos, const char* method) {
        SceneObject& o = element(name, parent, pos, {160, 80});
        o.addComponent<Image>();
        auto* b = o.addComponent<Button>();
        EventBinding bind;
        bind.target.reset(&clicks->sceneObject());
        bind.component = "Clicks";
        bind.method = method;
        b->onClick.bindings.push_back(bind);
        return *b;
    }
    // The race's director, which answers the pause and turn keys.
    GameManager& race() {
        auto* gm = scene().createObject("GameManager").addComponent<GameManager>();
        gm->controls.reset(controls);
        return *gm;
    }
    void relayout() { layout.build(scene(), {1280, 720}); }
    void send(const SDL_Event& e) { mapper->handle(e, {1280, 720}, layout); }
    void key(SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        send(e);
    }
    void mouse(bool down, glm::vec2 p) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        send(e);
    }
    void finger(Uint32 type, SDL_FingerID id, glm::vec2 p) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = p.x / 1280.0f;
        e.tfinger.y = p.y / 720.0f;
        send(e);
    }
    void step(float dt = 1.0f / 60.0f) {
        mapper->update(dt, layout);
        frames(1, dt);
        relayout();
    }
};

// Centres of the controls above, in window pixels (the canvas is 1280 x 720, y down).
const glm::vec2 kPlay{640, 160}, kRun{940, 610}, kJump{1140, 610};

TEST(InputMapping, AClickIsAPressAndAReleaseOnTheSameButton) {
    InputWorld w;
    w.mouse(true, kPlay);
    EXPECT_EQ(w.clicks->play, 0); // nothing on the press
    w.mouse(false, kPlay + glm::vec2(30, 10));
    EXPECT_EQ(w.clicks->play, 1);
    w.mouse(true, kPlay);
    w.mouse(false, {640, 400}); // dragged off: no click
    EXPECT_EQ(w.clicks->play, 1);
    w.scene().find("Canvas/Play")->getComponent<Button>()->interactable = false;
    w.mouse(true, kPlay);
    w.mouse(false, kPlay);
    EXPECT_EQ(w.clicks->play, 1);
}

TEST(InputMapping, TurnKeysPressTheOnScreenButtonsAndRepeatWhileHeld) {
    InputWorld w;
    w.key(SDLK_LEFT, true);
    w.key(SDLK_LEFT, false);
    EXPECT_EQ(w.clicks->left, 0) << "no race to turn in";
    w.race();
    w.step(); // its creation hook runs
    w.key(SDLK_LEFT, true);
    EXPECT_EQ(w.clicks->left, 1) << "a tap turns at once";
    w.step(0.2f);
    EXPECT_EQ(w.clicks->left, 1);
    w.step(0.1f); // 0.3 s held: past the 0.25 s delay
    EXPECT_EQ(w.clicks->left, 2);
    for (int i = 0; i < 9; ++i)
        w.step(0.1f); // about 11 turns a second after that
    EXPECT_GE(w.clicks->left, 11);
    EXPECT_LE(w.clicks->left, 13);
    // A second key for the same action: letting go of one keeps turning.
    w.key(SDLK_a, true);
    w.key(SDLK_LEFT, false);
    int before = w.clicks->left;
    w.step(0.2f);
    EXPECT_GT(w.clicks->left, before);
    w.key(SDLK_a, false);
    before = w.clicks->left;
    w.step(0.5f);
    EXPECT_EQ(w.clicks->left, before);
    // A tap shorter than a frame still turns.
    w.key(SDLK_d, true);
    w.key(SDLK_d, false);
    EXPECT_EQ(w.clicks->right, 1);
    // Hidden controls (before the start) take no turns.
    w.controls->setActive(false);
    w.key(SDLK_RIGHT, true);
    EXPECT_EQ(w.clicks->right, 1);
}

TEST(InputMapping, RunAndJumpHoldTheirInputsAndKeysReachTheGame) {
    InputWorld w;
    Input& in = w.input();
    w.key(SDLK_UP, true);
    w.key(SDLK_LSHIFT, true);
    EXPECT_TRUE(in.getButton("Run"));
    w.key(SDLK_UP, false);
    EXPECT_TRUE(in.getButton("Run")) << "Shift still holds it";
    w.key(SDLK_LSHIFT, false);
    EXPECT_FALSE(in.getButton("Run"));
    w.key(SDLK_SPACE, true);
    EXPECT_TRUE(in.getButton("Jump"));
    EXPECT_TRUE(in.getKeyDown(Key::Space));
    w.step();
    EXPECT_FALSE(in.getKeyDown(Key::Space)) << "down for one frame only";
    EXPECT_TRUE(in.getButton("Jump"));
    w.key(SDLK_SPACE, false);
    EXPECT_FALSE(in.getButton("Jump"));
    w.key(SDLK_RIGHT, true);
    w.step();
    EXPECT_EQ(in.getAxisRaw("Horizontal"), 1.0f);
}

// With the Run setting on toggle every press of a Run control flips it: keys (two held together
// count once), the on-screen button (its release does nothing), and it lets go on focus loss and
// in the next scene.
TEST(InputMapping, RunAsAToggleFlipsOnEachPress) {
    InputWorld w;
    Input& in = w.input();
    w.prefs.setInt(PlayerSettings::kRunMode, 1);
    w.key(SDLK_UP, true);
    EXPECT_TRUE(in.getButton("Run"));
    w.key(SDLK_LSHIFT, true); // a second Run key while the first is down is not a new press
    w.key(SDLK_UP, false);
    w.key(SDLK_LSHIFT, false);
    EXPECT_TRUE(in.getButton("Run")) << "stays on after the keys are let go";
    w.key(SDLK_w, true);
    w.key(SDLK_w, false);
    EXPECT_FALSE(in.getButton("Run")) << "the next press turns it off";

    w.finger(SDL_FINGERDOWN, 1, kRun);
    w.finger(SDL_FINGERUP, 1, kRun);
    EXPECT_TRUE(in.getButton("Run")) << "a tap on RUN turns it on";
    w.finger(SDL_FINGERDOWN, 1, kRun);
    w.finger(SDL_FINGERUP, 1, kRun);
    EXPECT_FALSE(in.getButton("Run")) << "and the next tap off";

    w.key(SDLK_UP, true);
    w.key(SDLK_UP, false);
    w.mapper->focusLost();
    EXPECT_FALSE(in.getButton("Run")) << "let go when the window loses focus";
    w.key(SDLK_UP, true);
    w.key(SDLK_UP, false);
    w.engine->newScene("Next");
    w.step();
    EXPECT_FALSE(in.getButton("Run")) << "not carried into the next scene";

    // Held again: the release lets go.
    w.prefs.setInt(PlayerSettings::kRunMode, 0);
    w.key(SDLK_UP, true);
    w.key(SDLK_UP, false);
    EXPECT_FALSE(in.getButton("Run"));
}

// A rebinding: the control goes to its new action alone, a controller action keeps its stick and
// trigger directions.
TEST(KeyRebinding, TheControlMovesToItsNewActionAlone) {
    Bindings b = Bindings::defaults();
    rebind(b.keyboard, "Run", "Space", false);
    EXPECT_EQ(b.keyboard["Run"], std::vector<std::string>{"Space"});
    EXPECT_TRUE(b.keyboard["Jump"].empty()) << "Space no longer jumps";
    rebind(b.gamepad, "TurnLeft", "x", true);
    EXPECT_EQ(b.gamepad["TurnLeft"], (std::vector<std::string>{"x", "leftx-"}));
    rebind(b.gamepad, "Jump", "x", true);
    EXPECT_EQ(b.gamepad["TurnLeft"], std::vector<std::string>{"leftx-"});
    EXPECT_EQ(b.gamepad["Jump"], std::vector<std::string>{"x"});
}

// The settings panel's keys page asks for a key: the next key pressed is the action's, stored,
// and kept by the next start; Escape cancels; nothing waits once the panel is closed.
TEST(InputMapping, AWaitingRowTakesTheNextKeyAndStoresIt) {
    InputWorld w;
    Input& in = w.input();
    auto* panel = w.scene().createObject("Settings").addComponent<GameSettings>();
    w.step(); // its creation hook runs
    panel->Rebind("Jump");
    w.key(SDLK_f, true);
    w.key(SDLK_f, false);
    EXPECT_TRUE(panel->rebinding.empty());
    EXPECT_FALSE(in.getButton("Jump")) << "the key taken for the binding does not act";
    EXPECT_EQ(w.prefs.getInt(storedKeyName("Jump")), int(SDLK_f));
    w.key(SDLK_f, true);
    EXPECT_TRUE(in.getButton("Jump")) << "F jumps now";
    w.key(SDLK_f, false);
    w.key(SDLK_SPACE, true);
    EXPECT_FALSE(in.getButton("Jump")) << "Space no longer does";
    w.key(SDLK_SPACE, false);

    // Run takes F: Jump's stored F goes, so the next start does not give it back.
    panel->Rebind("Run");
    w.key(SDLK_f, true);
    w.key(SDLK_f, false);
    EXPECT_FALSE(w.prefs.hasKey(storedKeyName("Jump")));
    EXPECT_EQ(w.prefs.getInt(storedKeyName("Run")), int(SDLK_f));

    panel->Rebind("Pause");
    w.key(SDLK_ESCAPE, true);
    w.key(SDLK_ESCAPE, false);
    EXPECT_TRUE(panel->rebinding.empty());
    EXPECT_FALSE(w.prefs.hasKey(storedKeyName("Pause"))) << "Escape cancels";
    panel->Rebind("Pause");
    panel->sceneObject().setActive(false);
    w.key(SDLK_g, true);
    w.key(SDLK_g, false);
    EXPECT_FALSE(w.prefs.hasKey(storedKeyName("Pause"))) << "a closed panel waits for nothing";

    // A new start on the same store: F runs, the file's Up does not.
    w.mapper = std::make_unique<InputMapper>(*w.engine, w.ads, Bindings::defaults());
    w.key(SDLK_f, true);
    EXPECT_TRUE(in.getButton("Run"));
    w.key(SDLK_f, false);
    w.key(SDLK_UP, true);
    EXPECT_FALSE(in.getButton("Run"));
}

TEST(InputMapping, FingersHoldVirtualButtonsEachOnItsOwn) {
    InputWorld w;
    Input& in = w.input();
    w.finger(SDL_FINGERDOWN, 1, kRun);
    w.finger(SDL_FINGERDOWN, 2, kJump);
    EXPECT_TRUE(in.getButton("Run"));
    EXPECT_TRUE(in.getButton("Jump"));
    w.finger(SDL_FINGERUP, 2, kJump);
    EXPECT_TRUE(in.getButton("Run"));
    EXPECT_FALSE(in.getButton("Jump"));
    w.finger(SDL_FINGERMOTION, 1, {900, 300}); // sliding off keeps the hold until the finger lifts
    EXPECT_TRUE(in.getButton("Run"));
    w.finger(SDL_FINGERUP, 1, {900, 300});
    EXPECT_FALSE(in.getButton("Run"));
    EXPECT_EQ(w.mapper->pressedObject(), nullptr);
}

TEST(InputMapping, SlidersFollowADrag) {
    InputWorld w;
    SceneObject& o = w.element("Music", *w.canvas, {0, -100}, {400, 40}); // 440..840 across, margin 20
    auto* s = o.addComponent<Slider>();
    w.relayout();
    w.mouse(true, {460, 460});
    EXPECT_FLOAT_EQ(s->value(), 0.0f);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 640;
    e.motion.y = 300; // off the slider vertically: the drag goes on
    w.send(e);
    EXPECT_FLOAT_EQ(s->value(), 0.5f);
    w.mouse(false, {640, 300});
    e.motion.x = 820;
    w.send(e);
    EXPECT_FLOAT_EQ(s->value(), 0.5f) << "released";
}

TEST(InputMapping, EscapeAndFocusLossPauseARaceAndEscapeResumes) {
    InputWorld w("GamePlay");
    SceneObject& pausePanel = w.element("PausePanel", *w.canvas, {0, 0}, {600, 400});
    pausePanel.addComponent<Image>();
    w.button("ResumeButton", pausePanel, {0, 0}, "Resume");
    pausePanel.setActive(false);
    GameManager& gm = w.race();
    gm.pausePanel.reset(&pausePanel);
    w.controls->setActive(false); // the countdown: not racing yet
    w.step();
    w.key(SDLK_ESCAPE, true);
    w.key(SDLK_ESCAPE, false);
    EXPECT_FALSE(pausePanel.activeSelf());
    w.controls->setActive(true);
    w.key(SDLK_ESCAPE, true);
    EXPECT_TRUE(pausePanel.activeSelf());
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    w.key(SDLK_ESCAPE, false);
    w.relayout();
    w.key(SDLK_ESCAPE, true);
    EXPECT_EQ(w.clicks->resume, 1) << "Escape on the pause panel presses its resume button";
    w.key(SDLK_ESCAPE, false);
    pausePanel.setActive(false);
    w.clock().setTimeScale(1.0f);
    w.key(SDLK_UP, true);
    ASSERT_TRUE(w.input().getButton("Run"));
    w.mapper->focusLost();
    EXPECT_TRUE(pausePanel.activeSelf());
    EXPECT_FALSE(w.input().getButton("Run")) << "nothing stays held while away";
    w.mapper->focusLost(); // already paused: stays paused, resumes nothing
    EXPECT_TRUE(pausePanel.activeSelf());
    EXPECT_EQ(w.clicks->resume, 1);

    // The race's director gone (back in the menus), Escape is Back: the top panel's back button.
    pausePanel.setActive(false);
    SceneObject& menu = w.element("LevelPanel", *w.canvas, {0, 0}, {600, 400});
    menu.addComponent<Image>();
    w.button("BackButton", menu, {0, 0}, "Play");
    w.scene().destroy(gm.sceneObject());
    w.step();
    w.key(SDLK_ESCAPE, true);
    w.key(SDLK_ESCAPE, false);
    EXPECT_EQ(w.clicks->play, 1);
    EXPECT_FALSE(pausePanel.activeSelf());
}

TEST(InputMapping, AnAdvertisementCardTakesEveryPress) {
    InputWorld w;
    w.ads.showInterstitial();
    ASSERT_TRUE(w.ads.showing());
    w.mouse(true, kPlay);
    w.mouse(false, kPlay);
    EXPECT_EQ(w.clicks->play, 0);
    w.now += 3.5;
    glm::vec2 close = DesktopAds::layout({1280, 720}).button.centre();
    w.mouse(true, close);
    w.mouse(false, close);
    EXPECT_FALSE(w.ads.showing());
    w.mouse(true, kPlay);
    w.mouse(false, kPlay);
    EXPECT_EQ(w.clicks->play, 1);
}

} // namespace
} // namespace hr::desktop
#endif
