// UI layout and hit testing without a window: rectangles from anchors and pivots, scaling to the
// window, what a press lands on (labels pass presses to their button, panels swallow them,
// hidden things take none), slider values from the pointer, and the animated countdown label.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/Font.h"
#include "desktop/UiLayout.h"
#include "platform/Animator.h"
#include "platform/Image.h"
#include "platform/Input.h"
#include "platform/RectTransform.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/RaceRecords.h"
#include "support/ObjectPath.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

struct RectCase {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, pos, size;
    CanvasRect expected;
};

TEST(UiLayout, RectanglesFollowAnchorsPivotAndSize) {
    const CanvasRect parent{0, 0, 1280, 720};
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {900, 120}, {190, 420, 900, 120}},
        {"bottom right corner", {1, 0}, {1, 0}, {0.5f, 0.5f}, {-130, 30}, {220, 40}, {1040, 10, 220, 40}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 1240, 700}},
        {"pivot at top left", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {100, 50}, {10, 660, 100, 50}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}, {0, 640, 1280, 80}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasRect r = layoutRect(parent, c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.w, c.expected.w);
        EXPECT_FLOAT_EQ(r.h, c.expected.h);
    }
}

TEST(UiLayout, ScalesFromTheReferenceResolution) {
    EXPECT_FLOAT_EQ(canvasScale({1280, 720}, {1280, 720}), 1.0f);
    EXPECT_FLOAT_EQ(canvasScale({2560, 1440}, {1280, 720}), 2.0f);
    EXPECT_FLOAT_EQ(canvasScale({640, 360}, {1280, 720}), 0.5f);
    // Other shapes fit the reference inside the window: the smaller ratio.
    EXPECT_FLOAT_EQ(canvasScale({2560, 720}, {1280, 720}), 1.0f);
    EXPECT_FLOAT_EQ(canvasScale({800, 600}, {1280, 720}), 0.625f);
    EXPECT_FLOAT_EQ(canvasScale({390, 845}, {1280, 720}), 390.0f / 1280.0f);
    EXPECT_FLOAT_EQ(canvasScale({0, 720}, {1280, 720}), 1.0f);
}

struct MenuWorld : test::TestWorld {
    SceneObject* canvas = nullptr;
    UiLayout layout;

    MenuWorld() {
        canvas = &scene().createObject("Canvas");
        canvas->addComponent<Canvas>();
    }
    SceneObject& element(const std::string& name, SceneObject& parent, glm::vec2 pos, glm::vec2 size) {
        SceneObject& o = scene().createObject(name, &parent.transform());
        auto* rt = o.addComponent<RectTransform>();
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return o;
    }
    Image& image(SceneObject& o, glm::vec4 c = glm::vec4(1.0f), bool catches = false) {
        auto* i = o.addComponent<Image>();
        i->color = c;
        i->catchesPresses = catches;
        return *i;
    }
    const UiElement* hit(glm::vec2 p, bool* blocked = nullptr) {
        layout.build(scene(), {1280, 720});
        UiHit h = layout.hitTest(p);
        if (blocked) *blocked = h.blocked;
        return h.element >= 0 ? &layout.elements()[size_t(h.element)] : nullptr;
    }
};

TEST(UiHitTest, PressesLandOnTheTopmostThingThatAnswers) {
    MenuWorld w;
    SceneObject& panel = w.element("Panel", *w.canvas, {0, 0}, {800, 600});
    w.image(panel, glm::vec4(1.0f), true);
    SceneObject& play = w.element("Play", panel, {0, 100}, {300, 80});
    w.image(play);
    play.addComponent<Button>();
    SceneObject& label = w.element("Label", play, {0, 0}, {300, 80});
    label.addComponent<Text>()->text = "PLAY";
    SceneObject& run = w.element("Run", *w.canvas, {500, -300}, {120, 120});
    w.image(run);
    run.addComponent<VirtualButton>()->buttonName = "Run";

    // The button is at the centre, 100 up: window y = 360 - 100.
    const UiElement* e = w.hit({640, 260});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->object, &play) << "the label passes the press to its button";
    EXPECT_EQ(e->rect.x, 490.0f);
    EXPECT_EQ(e->rect.y, 220.0f);
    // On the panel beside the button: caught, but nothing answers.
    bool blocked = false;
    EXPECT_EQ(w.hit({300, 400}, &blocked), nullptr);
    EXPECT_TRUE(blocked);
    // Outside everything: not caught at all.
    EXPECT_EQ(w.hit({5, 5}, &blocked), nullptr);
    EXPECT_FALSE(blocked);
    // The virtual button at the bottom right.
    e = w.hit({1140, 660});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->virtualButton, run.getComponent<VirtualButton>());

    // A later sibling drawn on top: a plain overlay (a fade, a blink) lets the press through even
    // when dark; one marked as catching presses (a modal panel) takes it unless see-through.
    SceneObject& cover = w.element("Cover", *w.canvas, {0, 0}, {1280, 720});
    Image& coverImage = w.image(cover, {0, 0, 0, 0.6f});
    EXPECT_EQ(w.hit({640, 260}, &blocked)->object, &play);
    coverImage.catchesPresses = true;
    EXPECT_EQ(w.hit({640, 260}, &blocked), nullptr);
    EXPECT_TRUE(blocked);
    coverImage.color.w = 0.0f;
    EXPECT_EQ(w.hit({640, 260})->object, &play);
    // A label passes presses on unless it is marked too.
    SceneObject& caption = w.element("Caption", *w.canvas, {0, 100}, {600, 100});
    Text& captionText = *caption.addComponent<Text>();
    EXPECT_EQ(w.hit({640, 260})->object, &play);
    captionText.catchesPresses = true;
    EXPECT_EQ(w.hit({640, 260}, &blocked), nullptr);
    EXPECT_TRUE(blocked);
    caption.setActive(false);
    cover.setActive(false);
    EXPECT_EQ(w.hit({640, 260})->object, &play);
    // A hidden button takes nothing; the panel under it catches the press.
    play.setActive(false);
    EXPECT_EQ(w.hit({640, 260}, &blocked), nullptr);
    EXPECT_TRUE(blocked);
}

TEST(UiHitTest, CanvasesStackBySortOrderAndScaleWithTheWindow) {
    MenuWorld w;
    SceneObject& low = w.element("Low", *w.canvas, {0, 0}, {200, 200});
    w.image(low);
    low.addComponent<Button>();
    SceneObject& topCanvas = w.scene().createObject("Overlay");
    topCanvas.addComponent<Canvas>()->sortOrder = 5;
    w.canvas->getComponent<Canvas>()->sortOrder = 1; // created first, but drawn first by order anyway
    SceneObject& high = w.element("High", topCanvas, {0, 0}, {100, 100});
    w.image(high);
    high.addComponent<Button>();
    EXPECT_EQ(w.hit({640, 360})->object, &high);
    topCanvas.getComponent<Canvas>()->sortOrder = 0;
    EXPECT_EQ(w.hit({640, 360})->object, &low);
    // Twice the window: twice the size, same place relative to the window.
    w.layout.build(w.scene(), {2560, 1440});
    const UiElement* e = nullptr;
    for (auto& el : w.layout.elements())
        if (el.object == &low) e = &el;
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->rect.w, 400.0f);
    EXPECT_FLOAT_EQ(e->rect.x, 1080.0f);
    EXPECT_FLOAT_EQ(e->scale, 2.0f);
}

// A screen shown only to be watched keeps what it reads out and loses its controls with their
// labels: a timer, a panel, a gauge stay; a button, a virtual button, a movable slider go.
TEST(UiHitTest, DroppingControlsKeepsReadoutsAndGauges) {
    MenuWorld w;
    SceneObject& hud = w.element("Hud", *w.canvas, {0, 0}, {1280, 720});
    w.image(hud, {0, 0, 0, 0.3f});
    w.element("Timer", hud, {0, 300}, {200, 60}).addComponent<Text>()->text = "00:31";
    SceneObject& pause = w.element("Pause", hud, {600, 300}, {70, 70});
    w.image(pause);
    pause.addComponent<Button>();
    w.element("Label", pause, {0, 0}, {70, 70}).addComponent<Text>()->text = "II";
    SceneObject& run = w.element("Run", hud, {500, -300}, {150, 150});
    w.image(run);
    run.addComponent<VirtualButton>()->buttonName = "Run";
    w.element("Label", run, {0, 0}, {150, 150}).addComponent<Text>()->text = "RUN";
    SceneObject& gauge = w.element("Gauge", hud, {-500, 300}, {300, 28});
    gauge.addComponent<Slider>()->interactable = false;
    w.element("Volume", hud, {0, 0}, {300, 40}).addComponent<Slider>();
    w.element("Coins", hud, {-500, 250}, {200, 60}).addComponent<Text>()->text = "105";

    w.layout.build(w.scene(), {1280, 720});
    w.layout.dropControls();
    std::vector<std::string> left;
    for (const UiElement& e : w.layout.elements())
        left.push_back(e.object->name());
    EXPECT_EQ(left, (std::vector<std::string>{"Hud", "Timer", "Gauge", "Coins"}));
    EXPECT_LT(w.layout.hitTest({1140, 660}).element, 0) << "a dropped control still takes presses";
}

// RUN held by a key (or left on by its toggle) is drawn held down, label and all, as it is under
// a finger; a button the pointer holds is drawn down with its label; nothing else is.
TEST(UiHitTest, OnScreenButtonsAreDrawnHeldWhileTheirInputIs) {
    MenuWorld w;
    auto control = [&](const char* name, glm::vec2 at, bool isVirtual) -> SceneObject& {
        SceneObject& o = w.element(name, *w.canvas, at, {150, 150});
        w.image(o);
        if (isVirtual)
            o.addComponent<VirtualButton>()->buttonName = name;
        else
            o.addComponent<Button>();
        w.element("Label", o, {0, 0}, {150, 150}).addComponent<Text>()->text = name;
        return o;
    };
    SceneObject& run = control("Run", {400, -200}, true);
    control("Jump", {550, -200}, true);
    SceneObject& left = control("Left", {-550, -200}, false);
    struct Case {
        const char* what;
        bool runHeld;
        const SceneObject* pointer;
        std::vector<std::string> down;
    } cases[] = {{"nothing held", false, nullptr, {}},
                 {"Run held by a key", true, nullptr, {"Run", "Run/Label"}},
                 {"the pointer on <", false, &left, {"Left", "Left/Label"}},
                 {"the pointer on RUN", false, &run, {"Run", "Run/Label"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.engine->input().setButton("Run", c.runHeld);
        w.layout.build(w.scene(), {1280, 720});
        std::vector<std::string> down;
        for (const UiElement& e : w.layout.elements())
            if (drawnPressed(e, c.pointer, w.engine->input()))
                down.push_back(test::pathOf(*e.object).substr(7));
        EXPECT_EQ(down, c.down);
    }
}

TEST(UiHitTest, SliderValueFollowsThePointerAcrossItsTrack) {
    Slider s;
    s.minValue = 0;
    s.maxValue = 10;
    PixelRect r{100, 100, 220, 20}; // margin of 10 at each end: the track runs 110..310
    EXPECT_FLOAT_EQ(UiLayout::sliderValueAt(s, r, {110, 110}), 0.0f);
    EXPECT_FLOAT_EQ(UiLayout::sliderValueAt(s, r, {310, 110}), 10.0f);
    EXPECT_FLOAT_EQ(UiLayout::sliderValueAt(s, r, {210, 140}), 5.0f);
    EXPECT_FLOAT_EQ(UiLayout::sliderValueAt(s, r, {0, 110}), 0.0f);
    EXPECT_FLOAT_EQ(UiLayout::sliderValueAt(s, r, {900, 110}), 10.0f);
}

// The content's countdown: 4.2 s with steps at 0.238, 0.476, 0.714 and 0.952 of it, then "Done".
TEST(Countdown, ShowsEachStepFromItsAnimatorThenGoThenNothing) {
    test::TestWorld w;
    SceneObject& o = w.scene().createObject("CountDown");
    auto* a = o.addComponent<Animator>();
    a->setController(AnimatorGraph::load(w.engine->resources(), "animators/CountDown"));
    w.frames(1);
    EXPECT_TRUE(countdownFrame(*a).animated);
    EXPECT_FALSE(countdownFrame(*a).visible);
    struct Step {
        double at;
        const char* text;
    };
    const Step steps[] = {{1.1, "3"}, {2.1, "2"}, {3.1, "1"}, {4.05, "GO!"}, {4.6, "GO!"}};
    double now = 1.0 / 60.0;
    for (const Step& s : steps) {
        w.runSeconds(s.at - now);
        now = s.at;
        CountdownFrame f = countdownFrame(*a);
        ASSERT_TRUE(f.visible) << s.at;
        EXPECT_EQ(f.text, s.text) << s.at;
    }
    // "Done" began at 4.2 s; after one pass of it the label is gone.
    w.runSeconds(6.3 - now);
    EXPECT_FALSE(countdownFrame(*a).visible);
    // A step pops in large and settles.
    test::TestWorld w2;
    SceneObject& o2 = w2.scene().createObject("CountDown");
    auto* b = o2.addComponent<Animator>();
    b->setController(AnimatorGraph::load(w2.engine->resources(), "animators/CountDown"));
    w2.runSeconds(1.02); // 0.243 of the state: just after "3"
    float early = countdownFrame(*b).scale;
    w2.runSeconds(0.6);
    EXPECT_GT(early, 1.3f);
    EXPECT_FLOAT_EQ(countdownFrame(*b).scale, 1.0f);
    // An animator without a count leaves the label alone.
    SceneObject& plain = w2.scene().createObject("Gate");
    auto* g = plain.addComponent<Animator>();
    g->setController(AnimatorGraph::load(w2.engine->resources(), "animators/Gate"));
    EXPECT_FALSE(countdownFrame(*g).animated);
}

// Labels on a small canvas grow towards a readable size where their box has room; at the scale
// of a 1280 x 720 window nothing changes. The stand-in font: every character 0.6 of the pixel
// size wide, lines 1.2 of it tall, words wrapped at the width.
TEST(UiLayout, SmallLabelsGrowToAReadableSizeWithinTheirBox) {
    auto extentOf = [](const std::string& text) {
        return [text](float px, float width) {
            float space = 0.6f * px, line = 0.0f, widest = 0.0f;
            int lines = 1;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = std::min(text.find(' ', start), text.size());
                float word = float(end - start) * space;
                if (line > 0.0f && line + space + word > width) {
                    widest = std::max(widest, line);
                    ++lines;
                    line = word;
                } else {
                    line += (line > 0.0f ? space : 0.0f) + word;
                }
                start = end + 1;
            }
            return glm::vec2(std::max(widest, line), 1.2f * px * float(lines));
        };
    };
    // Kept: drawn at fontSize x scale. Readable: grown to the readable size (or 2.5 times).
    // Fitted: grown as far as the box has room, and no further.
    enum Expect { Kept, Readable, Fitted };
    struct Case {
        const char* what;
        std::string text;
        float fontSize, scale;
        PixelRect box;
        Expect expect;
    };
    const float portrait = 405.0f / 1280.0f; // a 9:19.5 phone's canvas scale
    const Case cases[] = {
        {"a 1280 x 720 window", "SPEED", 17, 1.0f, {0, 0, 300, 40}, Kept},
        {"a large title on the phone", "STABLE", 60, portrait, {0, 0, 300, 40}, Kept},
        {"a button label on the phone, room to spare", "BUY", 30, portrait, {0, 0, 76, 24}, Readable},
        {"a tiny label grows at most 2.5 times", "SPEED", 6, portrait, {0, 0, 200, 40}, Readable},
        {"a label in a narrow box", "FREE (VIDEO)", 30, portrait, {0, 0, 76, 24}, Fitted},
        {"a one-line label in a tall box stays on one line",
         "FREE (VIDEO)",
         30,
         portrait,
         {0, 0, 76, 60},
         Fitted},
        {"wrapped lines in a low box", "WATCH A VIDEO FOR COINS", 20, portrait, {0, 0, 60, 20}, Fitted},
        {"overflowing already", "UNBREAKABLEWORD", 30, portrait, {0, 0, 20, 8}, Kept},
        {"a paragraph wraps into more lines in a tall box",
         "YOUR COINS, HORSES, LEVELS AND SOUND SETTINGS ARE KEPT ON THIS DEVICE",
         26,
         portrait,
         {0, 0, 215, 60},
         Readable},
        {"a paragraph grows as far as its box has room for more lines",
         "YOUR COINS, HORSES, LEVELS AND SOUND SETTINGS ARE KEPT ON THIS DEVICE",
         26,
         portrait,
         {0, 0, 215, 40},
         Fitted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto extent = extentOf(c.text);
        const float base = c.fontSize * c.scale;
        float px = readablePixelSize(c.fontSize, c.scale, c.box, extent);
        auto fits = [&](float size) {
            glm::vec2 e = extent(size, c.box.w), own = extent(base, c.box.w);
            const bool wraps = own.y > 1.2f * base * 1.01f;
            bool lines = wraps || e.y / size <= own.y / base + 0.01f;
            return lines && e.x <= std::max(c.box.w, own.x) + 0.5f && e.y <= std::max(c.box.h, own.y) + 0.5f;
        };
        switch (c.expect) {
        case Kept:
            EXPECT_FLOAT_EQ(px, base);
            break;
        case Readable:
            EXPECT_FLOAT_EQ(px, std::min(kReadablePixels, base * kMostGrowth));
            break;
        case Fitted:
            EXPECT_GT(px, base + 0.5f) << "it had room to grow";
            EXPECT_LT(px, kReadablePixels);
            EXPECT_TRUE(fits(px)) << px << " px overflows the box";
            EXPECT_FALSE(fits(px + 0.2f)) << "it could have grown to " << px + 0.2f;
            break;
        }
    }
}

// The labels of the menus and race panels, laid out for a portrait phone (9:19.5) and measured
// with the game's font the way the renderer sizes them: each must be drawn at a readable size.
using test::pathOf;

struct PortraitLabels {
    static constexpr float kLeast = 12.0f;
    Font font;
    test::TestWorld w;

    void press(const std::string& path) {
        SceneObject* o = w.scene().find(path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->getComponent<Button>()->click()) << path;
        w.frames(2);
    }
    // Every label drawn under `prefix` whose path ends in one of `names` (all of them when empty);
    // each name must be drawn, so a label that went missing does not pass unmeasured.
    void expectReadable(const std::string& prefix, const std::vector<std::string>& names = {}) {
        UiLayout layout;
        layout.build(w.scene(), {405, 878});
        int labels = 0;
        std::vector<int> drawn(names.size(), 0);
        for (const UiElement& e : layout.elements()) {
            const std::string path = pathOf(*e.object);
            if (!e.text || e.text->text.empty() || path.rfind(prefix, 0) != 0) continue;
            auto named = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
                return path.size() > n.size() && path.compare(path.size() - n.size(), n.size(), n) == 0 &&
                       path[path.size() - n.size() - 1] == '/';
            });
            if (!names.empty() && named == names.end()) continue;
            if (named != names.end()) ++drawn[size_t(named - names.begin())];
            ++labels;
            float px =
                readablePixelSize(float(e.text->fontSize), e.scale, e.rect, [&](float size, float width) {
                    return font.extent(e.text->text, size, width);
                });
            EXPECT_GE(px, kLeast) << path << " \"" << e.text->text << "\"";
        }
        EXPECT_GT(labels, 0) << "no label drawn under " << prefix;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_GT(drawn[i], 0) << names[i] << " is not drawn under " << prefix;
    }
};

TEST(UiLayout, MenuLabelsAreReadableOnAPortraitPhone) {
    PortraitLabels p;
    if (!p.font.loadSystemFont()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    // A first start shows the notice about what the game keeps.
    p.w.engine->scenes().loadNow("Splash");
    p.w.frames(5);
    {
        SCOPED_TRACE("splash notice");
        p.expectReadable("Canvas/Notice/", {"Title", "Body", "OkButton/Label"});
    }
    // A record on the first level, so its level button shows a best time.
    RaceRecords::submit(p.w.prefs, 0, 83.45f, Medal::Gold);
    p.w.engine->scenes().loadNow("MainMenu");
    p.w.frames(5);
    {
        SCOPED_TRACE("main menu");
        p.expectReadable("Canvas/MainPanel/");
        p.expectReadable("Canvas/Wallet/");
    }
    p.press("Canvas/MainPanel/PlayButton");
    {
        SCOPED_TRACE("level select");
        p.expectReadable("Canvas/LevelPanel/");
    }
    p.press("Canvas/LevelPanel/BackButton");
    p.press("Canvas/MainPanel/StableButton");
    {
        SCOPED_TRACE("stable, the first horse: everyone's and selected by default");
        p.expectReadable("Canvas/StablePanel/");
        p.expectReadable("Canvas/StablePanel/", {"SpeedLabel", "PowerLabel", "StaminaLabel", "Name",
                                                 "SelectedMark", "SelectButton/Label"});
    }
    p.press("Canvas/StablePanel/NextButton");
    {
        SCOPED_TRACE("stable, a horse still to buy");
        p.expectReadable("Canvas/StablePanel/",
                         {"Name", "BuyButton/Label", "RewardButton/Label", "PriceText"});
    }
    p.press("Canvas/StablePanel/BuyButton");
    {
        SCOPED_TRACE("not enough coins");
        p.expectReadable("Canvas/NotEnoughMoney/", {"Title", "Body", "OkButton/Label"});
    }
    p.press("Canvas/NotEnoughMoney/OkButton");
    p.press("Canvas/StablePanel/BackButton");
    p.press("Canvas/MainPanel/SettingsButton");
    for (const char* tab : {"SoundTab", "ControlsTab", "DisplayTab", "KeysTab"}) {
        SCOPED_TRACE(tab);
        p.press(std::string("Canvas/SettingsPanel/") + tab);
        p.expectReadable("Canvas/SettingsPanel/");
    }
}

TEST(UiLayout, RacePanelLabelsAreReadableOnAPortraitPhone) {
    PortraitLabels p;
    if (!p.font.loadSystemFont()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    PlayerPrefsManager::setCurrentLevel(0);
    p.w.engine->scenes().loadNow("GamePlay");
    ASSERT_TRUE(p.w.untilRaceStarts()) << "the race never started";
    {
        SCOPED_TRACE("race");
        p.expectReadable("Canvas/HUD/", {"TimerText", "PlacingText", "CoinText", "HealthLabel",
                                         "HurdlesLabel", "LevelText"});
    }
    p.press("Canvas/HUD/PauseButton");
    {
        SCOPED_TRACE("pause");
        p.expectReadable("Canvas/PausePanel/");
    }
    p.press("Canvas/PausePanel/ResumeButton");
    GameManager::inst->LevelFailed();
    p.w.frames(1);
    {
        SCOPED_TRACE("level failed");
        p.expectReadable("Canvas/LevelFailed/");
    }
    GameManager::inst->levelFailedPanel->setActive(false);
    GameManager::inst->LevelComplete();
    p.w.frames(1);
    {
        SCOPED_TRACE("level complete");
        p.expectReadable("Canvas/LevelComplete/",
                         {"Title", "FinishTime", "Placing", "Coins", "BestTime", "Medal", "NextButton/Label",
                          "HomeButton/Label", "WatchReplayButton/Label"});
        p.expectReadable("Canvas/LevelComplete/");
    }
}

} // namespace
} // namespace hr::desktop
