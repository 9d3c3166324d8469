// The overlay blink (frame by frame at 60 fps, restarts, pause) and the UI slide (arrival time,
// hiding on arrival and showing again on the next move).
#include <gtest/gtest.h>

#include <vector>

#include "effects/FadeOut.h"
#include "effects/Tweening.h"
#include "platform/Engine.h"
#include "platform/Image.h"
#include "platform/RectTransform.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

struct Blink {
    TestWorld w;
    SceneObject* overlay = nullptr;
    Image* image = nullptr;

    Blink() {
        test::buildScene(w, R"([{"name": "Overlay", "active": false, "components": [
            {"type": "Image", "color": [0.8, 0.1, 0.1, 0.5]},
            {"type": "FadeOut", "m_BlinkImage": {"ref": "Overlay"}}]}])");
        overlay = w.scene().objects().front().get();
        image = overlay->getComponent<Image>();
        w.frames(3);
    }
    float alpha() const { return image->color.w; }
};

TEST(Blink, FadesInHoldsAndFadesOutFrameByFrameThenSwitchesOff) {
    Blink b;
    b.overlay->setActive(true);
    std::vector<float> a{b.alpha()};
    for (int i = 0; i < 120 && b.overlay->activeSelf(); ++i) {
        b.w.frames(1);
        a.push_back(b.alpha());
    }
    ASSERT_FALSE(b.overlay->activeSelf());
    EXPECT_FLOAT_EQ(a.front(), 0.0f) << "the first frame of the fade-in shows nothing";
    EXPECT_FLOAT_EQ(a.back(), 0.0f);

    // Split the run into rising, opaque and falling frames.
    size_t i = 1, rising = 0, opaque = 0, falling = 0;
    for (; i < a.size() && a[i] < 1.0f; ++i, ++rising)
        EXPECT_GT(a[i], a[i - 1]);
    for (; i < a.size() && a[i] == 1.0f; ++i)
        ++opaque;
    for (; i + 1 < a.size() && a[i] > 0.0f; ++i, ++falling)
        EXPECT_LT(a[i], a[i - 1]);
    EXPECT_GE(rising, 11u);
    EXPECT_LE(rising, 13u);
    // 0.2 s held plus the frame at each turn.
    EXPECT_GE(opaque, 12u);
    EXPECT_LE(opaque, 15u);
    EXPECT_GE(falling, 11u);
    EXPECT_LE(falling, 13u);
    EXPECT_GE(a.size() - 1, 36u); // about 0.6 s and a frame at each turn
    EXPECT_LE(a.size() - 1, 40u);
    // The colour itself is left as the scene set it.
    EXPECT_FLOAT_EQ(b.image->color.x, 0.8f);
    EXPECT_FLOAT_EQ(b.image->color.y, 0.1f);
}

TEST(Blink, ReactivationStartsOverAndAPauseFreezesIt) {
    Blink b;
    b.overlay->setActive(true);
    b.w.frames(20);
    ASSERT_FLOAT_EQ(b.alpha(), 1.0f);
    b.overlay->setActive(false);
    b.overlay->setActive(true);
    EXPECT_FLOAT_EQ(b.alpha(), 0.0f);
    b.w.frames(6);
    EXPECT_NEAR(b.alpha(), 0.5f, 1e-3f);

    b.w.clock().setTimeScale(0.0f);
    b.w.frames(60);
    EXPECT_NEAR(b.alpha(), 0.5f, 1e-3f);
    EXPECT_TRUE(b.overlay->activeSelf());
    b.w.clock().setTimeScale(1.0f);
    b.w.runSeconds(1.0);
    EXPECT_FALSE(b.overlay->activeSelf());
}

TEST(Blink, TheGamesHitOverlayBlinksOnceAndIsReadyForTheNextHit) {
    TestWorld w;
    SceneObject* overlay = w.scene().instantiate(w.engine->resources().loadTemplate("Effects/HitBlink"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->activeSelf());
    Image* image = overlay->getComponent<Image>();
    for (int hit = 0; hit < 2; ++hit) {
        overlay->setActive(true);
        w.frames(12);
        EXPECT_FLOAT_EQ(image->color.w, 1.0f); // 0.15 s in, 0.1 s held
        w.runSeconds(0.5);
        EXPECT_FALSE(overlay->activeSelf());
        EXPECT_FLOAT_EQ(image->color.w, 0.0f);
    }
    EXPECT_EQ(w.engine->contentErrors(), 0);
}

struct Slide {
    TestWorld w;
    SceneObject* element = nullptr;
    RectTransform* rect = nullptr;
    Tweening* tween = nullptr;

    explicit Slide(glm::vec2 at = {0, 0}) {
        test::buildScene(w, R"([{"name": "Panel", "components": [
            {"type": "RectTransform", "anchoredPosition": [)" +
                                std::to_string(at.x) + ", " + std::to_string(at.y) +
                                R"(]}, {"type": "Tweening"}]}])");
        element = w.scene().find("Panel");
        rect = element->getComponent<RectTransform>();
        tween = element->getComponent<Tweening>();
    }
    // Frames until the slide switches itself off.
    int framesToArrive(int limit = 200) {
        int n = 0;
        while (tween->enabled() && n < limit) {
            w.frames(1);
            ++n;
        }
        return n;
    }
};

TEST(Slide, WithoutATargetGoesToTheOriginAndStops) {
    Slide s({100, 50});
    EXPECT_EQ(s.framesToArrive(), 2); // 5000 units per second is 83 a frame
    EXPECT_EQ(s.rect->anchoredPosition, glm::vec2(0, 0));
    EXPECT_TRUE(s.element->activeSelf());
}

TEST(Slide, ArrivesAtTheSpeedAndHidesOnlyWhenAsked) {
    Slide s;
    s.framesToArrive();

    s.tween->SetTargetPos({2500, 0}, false);
    int n = s.framesToArrive();
    EXPECT_GE(n, 30); // 2500 units at 5000 per second: half a second
    EXPECT_LE(n, 31);
    EXPECT_LT(glm::distance(s.rect->anchoredPosition, glm::vec2(2500, 0)), 0.1f);
    EXPECT_TRUE(s.element->activeSelf());

    s.tween->SetTargetPos({2500, -300}, true);
    s.framesToArrive();
    EXPECT_FALSE(s.element->activeSelf());
    EXPECT_EQ(s.rect->anchoredPosition, glm::vec2(2500, -300));

    // The next move shows the element again before it moves.
    s.tween->SetTargetPos({2500, 200}, false);
    EXPECT_TRUE(s.element->activeSelf());
    EXPECT_TRUE(s.tween->enabled());
    s.framesToArrive();
    EXPECT_TRUE(s.element->activeSelf());
    EXPECT_EQ(s.rect->anchoredPosition, glm::vec2(2500, 200));

    // A move to where it already is ends on the first tick.
    s.tween->SetTargetPos({2500, 200}, false);
    EXPECT_EQ(s.framesToArrive(), 1);
}

// Content reaches the two-argument move through one-argument operations naming a marker element.
TEST(Slide, ContentSlidesToAMarkerAndMayHideOnArrival) {
    Slide s({0, 0});
    s.framesToArrive();
    SceneObject& marker = s.w.scene().createObject("Shown");
    marker.addComponent<RectTransform>()->anchoredPosition = {300, -120};
    ASSERT_TRUE(test::invoke(*s.tween, "SlideTo", Ref<Object>(&marker)));
    s.framesToArrive();
    EXPECT_EQ(s.rect->anchoredPosition, glm::vec2(300, -120));
    EXPECT_TRUE(s.element->activeSelf());
    marker.getComponent<RectTransform>()->anchoredPosition = {0, 0};
    ASSERT_TRUE(test::invoke(*s.tween, "SlideToAndHide", Ref<Object>(&marker)));
    s.framesToArrive();
    EXPECT_FALSE(s.element->activeSelf());
}

} // namespace
} // namespace hr
