// What a screen draws over what: laid out from the shipped scenes at 16:9, 4:3, two portrait
// phones and a wide phone, reached by presses at the drawn places. Something drawn over another
// element must either miss it, sit inside it (a label on a button, a dialog on the screen's
// backdrop) or hide it whole behind an opaque image; a panel edge across a button, or a menu seen
// through a panel, is a fault. Every button is large enough for a finger.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/Font.h"
#include "desktop/UiLayout.h"
#include "platform/Image.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "support/ObjectPath.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

struct Shape {
    const char* name;
    glm::vec2 window;
};
const Shape kShapes[] = {{"16:9", {1280, 720}},
                         {"4:3", {1024, 768}},
                         {"portrait", {405, 878}},
                         {"phone", {390, 845}},
                         {"wide phone", {2400, 1080}}};

using test::pathOf;

bool under(const std::string& path, const std::string& root) {
    return path == root || path.rfind(root + "/", 0) == 0;
}

bool isAncestor(const SceneObject& a, const SceneObject& b) {
    for (const Transform* t = b.transform().parent(); t; t = t->parent())
        if (&t->sceneObject() == &a) return true;
    return false;
}

// The part of the rectangle on the window; empty (w or h <= 0) when it is off screen.
PixelRect onWindow(const PixelRect& r, glm::vec2 window) {
    float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    float x1 = std::min(r.x + r.w, window.x), y1 = std::min(r.y + r.h, window.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Half a pixel of slack: edges that meet do not overlap.
constexpr float kSlack = 0.5f;
bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.x + a.w > b.x + kSlack && b.x + b.w > a.x + kSlack && a.y + a.h > b.y + kSlack &&
           b.y + b.h > a.y + kSlack;
}
bool inside(const PixelRect& in, const PixelRect& out) {
    return in.x >= out.x - kSlack && in.y >= out.y - kSlack && in.x + in.w <= out.x + out.w + kSlack &&
           in.y + in.h <= out.y + out.h + kSlack;
}

bool opaque(const UiElement& e) {
    return e.image && e.image->color.w >= 0.999f;
}

struct Screens {
    Font font;
    test::TestWorld w;
    UiLayout layout;
    glm::vec2 window{1280, 720};

    void lay() { layout.build(w.scene(), window); }
    // A press at the centre of the drawn button, answered by whatever the layout finds there.
    void press(const std::string& path) {
        lay();
        const UiElement* e = nullptr;
        for (const UiElement& el : layout.elements())
            if (pathOf(*el.object) == path) e = &el;
        ASSERT_NE(e, nullptr) << path << " is not drawn";
        UiHit hit = layout.hitTest(e->rect.centre());
        ASSERT_GE(hit.element, 0) << "a press on " << path << " lands on nothing";
        const UiElement& got = layout.elements()[size_t(hit.element)];
        ASSERT_EQ(got.object, e->object) << "a press on " << path << " lands on " << pathOf(*got.object);
        ASSERT_NE(got.button, nullptr) << path;
        ASSERT_TRUE(got.button->click()) << path;
        w.frames(2);
    }

    // Where the element puts paint: an image or slider its rectangle, a label its glyphs at the
    // size the renderer draws them; empty for a container.
    PixelRect drawn(const UiElement& e) const {
        if ((e.image && e.image->color.w > 0.01f) || e.slider) return e.rect;
        if (!e.text || e.text->text.empty() || e.text->color.w <= 0.01f) return {};
        const float px =
            readablePixelSize(float(e.text->fontSize), e.scale, e.rect, [&](float size, float width) {
                return font.extent(e.text->text, size, width);
            });
        auto quads = font.layout(e.text->text, px, e.rect.x, e.rect.y, e.rect.w, e.rect.h,
                                 textAlignFromName(e.text->alignment));
        if (quads.empty()) return {};
        float x0 = quads[0].x0, y0 = quads[0].y0, x1 = quads[0].x1, y1 = quads[0].y1;
        for (const GlyphQuad& q : quads) {
            x0 = std::min(x0, q.x0);
            y0 = std::min(y0, q.y0);
            x1 = std::max(x1, q.x1);
            y1 = std::max(y1, q.y1);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Every element drawn under `root` against the images drawn over it (anywhere when `within`
    // is empty, else only those under `within`). One hidden whole behind an opaque image is not
    // seen and passes.
    void expectNothingHalfCovered(const std::string& root, const std::string& within = "") {
        lay();
        const auto& all = layout.elements();
        auto covers = [&](size_t i, size_t j) {
            const UiElement& over = all[j];
            return over.image && over.image->color.w > 0.01f && !isAncestor(*all[i].object, *over.object) &&
                   (within.empty() || under(pathOf(*over.object), within));
        };
        int checked = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const UiElement& e = all[i];
            const std::string path = pathOf(*e.object);
            if (!under(path, root)) continue;
            const PixelRect seen = onWindow(drawn(e), window);
            if (seen.w <= kSlack || seen.h <= kSlack) continue;
            ++checked;
            bool hidden = false;
            for (size_t j = i + 1; j < all.size() && !hidden; ++j)
                hidden = covers(i, j) && opaque(all[j]) && inside(seen, onWindow(all[j].rect, window));
            if (hidden) continue;
            for (size_t j = i + 1; j < all.size(); ++j) {
                if (!covers(i, j)) continue;
                const UiElement& over = all[j];
                const std::string overPath = pathOf(*over.object);
                const PixelRect cover = onWindow(over.rect, window);
                if (!overlaps(seen, cover) || inside(cover, seen)) continue;
                // One fault per element: what lies over the first cover belongs to it.
                if (!inside(seen, cover)) {
                    ADD_FAILURE() << overPath << " covers part of " << path << " (" << seen.x << ", "
                                  << seen.y << ", " << seen.w << " x " << seen.h
                                  << "): the rest sticks out past its edge";
                    break;
                }
                ADD_FAILURE() << path << " shows through " << overPath << " (alpha " << over.image->color.w
                              << ")";
                break;
            }
        }
        EXPECT_GT(checked, 0) << "nothing drawn under " << root;
    }

    // Every button under `root` is tall and wide enough for a finger, on a phone held upright too.
    void expectFingerSized(const std::string& root) {
        lay();
        int buttons = 0;
        for (const UiElement& e : layout.elements()) {
            if (!(e.button || e.virtualButton) || !under(pathOf(*e.object), root)) continue;
            ++buttons;
            EXPECT_GE(e.rect.h, kTapPixels - kSlack) << pathOf(*e.object) << " is " << e.rect.h << " px tall";
            EXPECT_GE(e.rect.w, kTapPixels - kSlack) << pathOf(*e.object) << " is " << e.rect.w << " px wide";
        }
        EXPECT_GT(buttons, 0) << "no button under " << root;
    }
    void expectScreen(const std::string& root, const std::string& within = "") {
        expectNothingHalfCovered(root, within);
        expectFingerSized(root);
    }
};

// Fresh screens laid out for each window shape in turn, handed to `visit`.
template <class Visit> void onEveryShape(Visit visit) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Screens s;
        if (!s.font.loadSystemFont())
            GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
        s.window = shape.window;
        visit(s);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(MenuCover, PanelsHideWhatIsBehindThemWhole) {
    onEveryShape([](Screens& s) {
        s.w.engine->scenes().loadNow("Splash");
        s.w.frames(5);
        {
            SCOPED_TRACE("first-run notice over the splash");
            s.expectScreen("Canvas");
        }
        s.w.engine->scenes().loadNow("MainMenu");
        s.w.frames(5);
        {
            SCOPED_TRACE("main menu");
            s.expectScreen("Canvas");
        }
        s.press("Canvas/MainPanel/SettingsButton");
        for (const char* tab : {"SoundTab", "ControlsTab", "DisplayTab", "KeysTab"}) {
            SCOPED_TRACE(std::string("settings, ") + tab);
            s.press(std::string("Canvas/SettingsPanel/") + tab);
            s.expectScreen("Canvas");
        }
        s.press("Canvas/SettingsPanel/CloseButton");
        s.press("Canvas/MainPanel/StableButton");
        s.press("Canvas/StablePanel/NextButton");
        s.press("Canvas/StablePanel/BuyButton");
        {
            SCOPED_TRACE("not enough coins over the stable");
            s.expectScreen("Canvas");
        }
        s.press("Canvas/NotEnoughMoney/OkButton");
        // The dialog sits over the horse it is about and leaves the arrows beside it pressable:
        // paging on closes it.
        s.press("Canvas/StablePanel/BuyButton");
        s.press("Canvas/StablePanel/NextButton");
        s.press("Canvas/StablePanel/BuyButton");
        s.press("Canvas/StablePanel/PrevButton");
        s.press("Canvas/StablePanel/BackButton");
        s.press("Canvas/MainPanel/PlayButton");
        {
            SCOPED_TRACE("level select");
            s.expectScreen("Canvas");
        }
    });
}

// The race's panels dim the race and its HUD on purpose; what they draw themselves must not
// cover one another.
TEST(MenuCover, RacePanelsKeepTheirOwnPartsApart) {
    onEveryShape([](Screens& s) {
        PlayerPrefsManager::setCurrentLevel(0);
        s.w.engine->scenes().loadNow("GamePlay");
        ASSERT_TRUE(s.w.untilRaceStarts()) << "the race never started";
        {
            SCOPED_TRACE("race");
            s.expectScreen("Canvas/HUD", "Canvas/HUD");
            s.expectScreen("Canvas/Controls", "Canvas/Controls");
        }
        s.press("Canvas/HUD/PauseButton");
        {
            SCOPED_TRACE("pause");
            s.expectScreen("Canvas/PausePanel", "Canvas/PausePanel");
        }
        s.press("Canvas/PausePanel/ResumeButton");
        GameManager::inst->LevelFailed();
        s.w.frames(1);
        {
            SCOPED_TRACE("level failed");
            s.expectScreen("Canvas/LevelFailed", "Canvas/LevelFailed");
        }
        GameManager::inst->levelFailedPanel->setActive(false);
        GameManager::inst->LevelComplete();
        s.w.frames(1);
        {
            SCOPED_TRACE("level complete");
            s.expectScreen("Canvas/LevelComplete", "Canvas/LevelComplete");
        }
    });
}

} // namespace
} // namespace hr::desktop
