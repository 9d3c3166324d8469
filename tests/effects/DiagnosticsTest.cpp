// Developer overlays: the smoothed frame counter (real time, one slow frame, pause) and the five
// immediate-mode buttons that push a rigid body or hold it at its start.
#include <gtest/gtest.h>

#include "effects/Example.h"
#include "platform/Engine.h"
#include "platform/ImmediateGui.h"
#include "platform/RigidBody.h"
#include "platform/Text.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

TEST(FrameCounter, SmoothsRealFrameTimeAndShrugsOffOneSlowFrame) {
    TestWorld w;
    SceneObject* counter = w.scene().instantiate(w.engine->resources().loadTemplate("Effects/FPSCounter"));
    ASSERT_NE(counter, nullptr);
    counter->setActive(true); // the template is off until developer keys switch it on
    Text* label = counter->getComponent<Text>();

    w.frames(1);
    EXPECT_EQ(label->text, "FPS:600") << "the average starts from 0, so the first frames read high";
    w.frames(300);
    EXPECT_EQ(label->text, "FPS:60");
    // 1/60 + (0.1 - 1/60) x 0.1 = 0.025 s: 40, not 10.
    w.frames(1, 0.1);
    EXPECT_EQ(label->text, "FPS:40");

    // Paused, it keeps counting; at 30 frames per second it settles at 30.
    w.clock().setTimeScale(0.0f);
    w.frames(300, 1.0 / 30.0);
    EXPECT_EQ(label->text, "FPS:30");
}

// A body without gravity under the five buttons.
struct Buttons {
    TestWorld w;
    SceneObject* box = nullptr;
    RigidBody* rb = nullptr;

    Buttons() {
        test::buildScene(w, R"([{"name": "Box", "transform": {"position": [1, 2, 3]}, "components": [
            {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}, {"type": "Example"}]}])");
        box = w.scene().find("Box");
        rb = box->getComponent<RigidBody>();
        w.frames(2);
    }
    void click(const char* label) {
        w.engine->gui().click(label);
        w.frames(1); // answered in this frame's GUI pass
    }
    glm::vec3 pos() const { return box->transform().position(); }
};

TEST(ExampleButtons, FiveButtonsInAColumn) {
    Buttons b;
    const auto& items = b.w.engine->gui().items();
    ASSERT_EQ(items.size(), 5u);
    const char* captions[] = {"Reset", "Move Left", "Move Up", "Move Down", "Move Right"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i].kind, ImmediateGui::Item::Button);
        EXPECT_EQ(items[i].text, captions[i]);
        EXPECT_FLOAT_EQ(items[i].rect.x, 100.0f);
        EXPECT_FLOAT_EQ(items[i].rect.y, 30.0f * float(i));
        EXPECT_FLOAT_EQ(items[i].rect.w, 150.0f);
        EXPECT_FLOAT_EQ(items[i].rect.h, 30.0f);
    }
}

TEST(ExampleButtons, EachDirectionMovesAtFiveAndResetHoldsTheStart) {
    struct Case {
        const char* button;
        glm::vec3 dir;
    };
    for (Case c : {Case{"Move Left", {-1, 0, 0}}, Case{"Move Right", {1, 0, 0}}, Case{"Move Up", {0, 1, 0}},
                   Case{"Move Down", {0, -1, 0}}}) {
        SCOPED_TRACE(c.button);
        Buttons b;
        // Before any button the body is held where it started.
        EXPECT_NEAR(glm::distance(b.pos(), glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
        b.click(c.button);
        glm::vec3 from = b.pos();
        b.w.runSeconds(1.0);
        EXPECT_NEAR(glm::distance(b.pos() - from, c.dir * 5.0f), 0.0f, 0.15f);
        EXPECT_NEAR(glm::distance(b.rb->velocity(), c.dir * 5.0f), 0.0f, 1e-4f);

        b.click("Reset");
        b.w.frames(1);
        EXPECT_NEAR(glm::distance(b.pos(), glm::vec3(1, 2, 3)), 0.0f, 1e-4f);
        b.w.runSeconds(1.0);
        EXPECT_NEAR(glm::distance(b.pos(), glm::vec3(1, 2, 3)), 0.0f, 1e-4f) << "stays there, at rest";
        EXPECT_NEAR(glm::length(b.rb->velocity()), 0.0f, 1e-5f);
    }
}

} // namespace
} // namespace hr
