// The tilt-steered horse controllers in their three forms (capsule mover, rigid body, rival on a
// navigation agent): tilt thresholds and repeats, the per-side cool-down, turns and heading easing,
// sprint and jump animation writes, the pushes, and the rival form's destination and jump pulse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locomotion/EnemyAI.h"
#include "locomotion/HorseController.h"
#include "locomotion/MyHorseController.h"
#include "platform/Animator.h"
#include "platform/CapsuleMover.h"
#include "platform/NavAgent.h"
#include "platform/RigidBody.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

// Both strings are pasted as raw JSON into the horse's component list, `body` ahead of the
// controller. `body` may hold several components separated by commas, but it cannot be empty
// because a comma always follows it.
struct Form {
    const char* type;
    const char* body; // the companions that move the body
};

// The order is relied on: tests pick a form as kForms[0], [1] or [2], and the turn test keeps a
// table of expectations in the same order. A new form goes at the end, and that table and its loop
// count grow with it.
const Form kForms[] = {
    {"MyHorseController", R"({"type": "CapsuleMover"})"},
    {"HorseController", R"({"type": "RigidBody", "isKinematic": true, "useGravity": false})"},
    {"EnemyAI", R"({"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "NavAgent"})"},
};

// A horse with its rider facing +X (heading 90), carrying one of the forms.
struct TiltHorse {
    // The raw pointers below point into this world's scene, so they are valid only as long as the
    // fixture itself.
    TestWorld w;
    SceneObject* horse = nullptr;
    TiltSteeringBase* ctl = nullptr;
    Animator* anim = nullptr;
    Animator* rider = nullptr;

    explicit TiltHorse(const Form& f, const std::string& fields = R"("isDevAccel": true)",
                       const std::string& before = "") {
        // `before` lands ahead of the horse inside the same array, so a non-empty value must end
        // with a comma. `fields` follows a comma and closes the controller object, so it needs at
        // least one field and no trailing comma. The rider is a child so that the reference
        // "Horse/Rider" finds it.
        test::buildScene(w, "[" + before + R"({"name": "Horse", "transform": {"rotation": [0, 90, 0]},
            "components": [)" + f.body +
                                R"(,
                {"type": "Animator", "controller": {"animator": "animators/Horse"}},
                {"type": ")" + f.type +
                                R"(", "riderAnimator": {"ref": "Horse/Rider"}, )" + fields + R"(}],
            "children": [{"name": "Rider",
                "components": [{"type": "Animator", "controller": {"animator": "animators/Rider"}}]}]}])");
        horse = w.scene().find("Horse");
        ctl = horse->getComponent<TiltSteeringBase>();
        anim = horse->getComponent<Animator>();
        rider = w.scene().find("Horse/Rider")->getComponent<Animator>();
    }
    // This is the heading the body really has, 90 at the spawn. The controller's targetHeading()
    // is a separate value that starts at 0, and the tests compare the two.
    float heading() const { return horse->transform().eulerAngles().y; }
    void tilt(float x) { w.input().setAcceleration({x, 0.0f, 0.0f}); }
};

TEST(TiltSteering, LeanBeyondTheThresholdStepsAtOnceThenEveryHalfSecondWhileHeld) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.type);
        TiltHorse h(f);
        h.w.frames(1);

        // 0.05 x 30 = 1.5: below the threshold of 2.
        h.tilt(0.05f);
        // Sixty default frames are one second, twice the repeat time, so a lean that counted would
        // have shown up by now.
        h.w.frames(60);
        EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 0.0f);
        EXPECT_NEAR(h.ctl->tiltValue(), 1.5f, 1e-5f);
        EXPECT_TRUE(test::logHas(h.w, "device accel = 1.5"));

        // 0.1 x 30 = 3: a right lean in the very frame, then one per half second plus a frame.
        h.tilt(0.1f);
        // Holds the frame numbers, counted from 1, in which the target changed. With gaps of 30 or
        // 31 frames, 100 frames give steps near 1, 31, 61 and 91.
        std::vector<int> steps;
        float last = h.ctl->targetHeading();
        for (int frame = 1; frame <= 100; ++frame) {
            h.w.frames(1);
            if (h.ctl->targetHeading() != last) steps.push_back(frame);
            last = h.ctl->targetHeading();
        }
        // An assertion, not an expectation, because front() on an empty list would be undefined.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps.front(), 1);
        for (size_t i = 1; i < steps.size(); ++i) {
            // Half a second is 30 frames, and the step may fall one frame later, so both gaps are
            // accepted.
            EXPECT_GE(steps[i] - steps[i - 1], 30);
            EXPECT_LE(steps[i] - steps[i - 1], 31);
        }
        // Each step adds 5 degrees to the target, so four steps make 20. A step that was doubled
        // or had the wrong sign would break this sum even if its timing were right.
        EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 5.0f * float(steps.size()));

        // Level again: no more steps.
        h.tilt(0.0f);
        h.w.frames(60);
        EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 5.0f * float(steps.size()));
    }
}

TEST(TiltSteering, EachSideCoolsDownOnItsOwn) {
    TiltHorse h(kForms[0]);
    h.w.frames(1);
    h.tilt(0.1f);
    h.w.frames(1);
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 5.0f);
    EXPECT_FALSE(h.ctl->rightLeanReady());
    // The left side is ready while the right one cools down.
    h.tilt(-0.1f);
    // The left step takes 5 off the target, from 5 back to 0, which also makes a wrongly repeated
    // right step visible in the next check.
    h.w.frames(1);
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 0.0f);
    h.tilt(0.1f);
    h.w.frames(1);
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 0.0f) << "the right side is still cooling down";
    h.tilt(0.0f);
    // With the two frames before it, this puts the right side 32 frames past its step, beyond the
    // 30 or 31 it needs. The device is held level so that no new step starts the wait again.
    h.w.frames(30);
    EXPECT_TRUE(h.ctl->rightLeanReady());
    h.tilt(0.1f);
    h.w.frames(1);
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 5.0f);
}

TEST(TiltSteering, WithoutDevAccelTheAccelerometerIsNotRead) {
    TiltHorse h(kForms[0], R"("isDevAccel": false)");
    // Times 30 this would be 15, far over the threshold of 2, so only the switched-off flag can
    // keep the target at 0.
    h.tilt(0.5f);
    h.w.frames(60);
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 0.0f);
    EXPECT_FLOAT_EQ(h.ctl->tiltValue(), 0.0f);
    for (auto& l : h.w.engine->log().lines())
        EXPECT_EQ(l.text.find("device accel"), std::string::npos);
}

TEST(TiltSteering, TurnsSetAnAbsoluteTargetThatOnlyTheStartedFormsEaseToward) {
    // EnemyAI never sets its started flag, so its heading stays where it was spawned.
    const bool eases[] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kForms[i].type);
        TiltHorse h(kForms[i], R"("isDevAccel": false)");
        h.w.frames(1);
        // Two steps right and one left give 5 + 5 - 5 = 5. The result is 5 and not 95, because
        // turns count from the target's own zero and not from the spawn heading.
        ASSERT_TRUE(test::invoke(*h.ctl, "RightTurn"));
        ASSERT_TRUE(test::invoke(*h.ctl, "RightTurn"));
        ASSERT_TRUE(test::invoke(*h.ctl, "LeftTurn"));
        EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 5.0f);
        h.w.frames(60);
        EXPECT_NEAR(h.heading(), 90.0f, 1e-3f) << "no easing before the start";

        ASSERT_TRUE(test::invoke(*h.ctl, "StartRace"));
        h.w.frames(60);
        if (eases[i]) {
            // From 90 toward 5, the short way: down.
            EXPECT_LT(h.heading(), 80.0f);
            EXPECT_GT(h.heading(), 5.0f);
        } else {
            EXPECT_NEAR(h.heading(), 90.0f, 1e-3f);
        }
    }
}

TEST(TiltSteering, StartSprintAndJumpWriteTheHorseAndRiderAnimations) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.type);
        TiltHorse h(f, R"("isDevAccel": false)");
        h.w.frames(1);
        // Checked first so that the false value after StartRace proves that the call cleared it.
        ASSERT_TRUE(h.anim->getBool("Idle"));
        test::invoke(*h.ctl, "StartRace");
        EXPECT_FALSE(h.anim->getBool("Idle"));
        EXPECT_TRUE(h.anim->getBool("Sprint"));
        EXPECT_TRUE(h.rider->getBool("RGallop"));

        test::invoke(*h.ctl, "SprintDown");
        EXPECT_TRUE(h.ctl->sprinting());
        EXPECT_FLOAT_EQ(h.anim->getFloat("SprintSpeed"), 1.0f);
        test::invoke(*h.ctl, "SprintUp");
        EXPECT_FALSE(h.ctl->sprinting());
        EXPECT_FLOAT_EQ(h.anim->getFloat("SprintSpeed"), 0.7f);

        if (std::string(f.type) == "EnemyAI") continue; // its jump is the pulse below
        test::invoke(*h.ctl, "Jump");
        h.w.frames(1);
        // One frame after the call the animator may still be blending, so Jump1 counts as either
        // the current or the next state.
        EXPECT_TRUE(h.anim->currentStateName() == "Jump1" || h.anim->nextStateName() == "Jump1");
    }
}

TEST(TiltSteering, CapsuleFormPushesAlongItsFacingFromTheFirstPhysicsTick) {
    TiltHorse h(kForms[0], R"("isDevAccel": false)");
    h.w.frames(1, 0.02); // exactly one physics tick, before any start
    glm::vec3 p = h.horse->transform().position();
    // A heading of 90 faces +X, so one tick moves the horse 500 x 0.02 = 10 units in x and nothing
    // in z.
    EXPECT_NEAR(p.x, 500.0f * 0.02f, 0.05f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);

    // The sprint flag does not change the push; it only shows in the log once started.
    test::invoke(*h.ctl, "SprintDown");
    h.w.frames(1, 0.02);
    EXPECT_NEAR(h.horse->transform().position().x, 2.0f * 500.0f * 0.02f, 0.1f);
    EXPECT_FALSE(test::logHas(h.w, "sprint true"));
    test::invoke(*h.ctl, "StartRace");
    h.w.frames(1, 0.02);
    EXPECT_TRUE(test::logHas(h.w, "sprint true"));
}

TEST(TiltSteering, RigidBodyFormPushesOnlyAfterTheStartAndLessWhileSprinting) {
    TiltHorse h(kForms[1], R"("isDevAccel": false)");
    auto* rb = h.horse->getComponent<RigidBody>();
    h.w.frames(10, 0.02);
    // The body is still kinematic here and the controller has not started, so ten ticks must leave
    // both position and velocity at zero.
    EXPECT_NEAR(glm::length(h.horse->transform().position()), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(rb->velocity()), 0.0f, 1e-5f);

    test::invoke(*h.ctl, "StartRace");
    EXPECT_FALSE(rb->isKinematic());
    h.w.frames(1, 0.02);
    // Impulse of facing x 500 x 0.02 on a body of mass 1.
    EXPECT_NEAR(rb->velocity().x, 10.0f, 1e-3f);
    EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-3f);
    test::invoke(*h.ctl, "SprintDown");
    h.w.frames(1, 0.02);
    // While sprinting, the tick adds only 10 x 0.02 = 0.2 to the 10 already there, which makes
    // 10.2.
    EXPECT_NEAR(rb->velocity().x, 10.0f + 10.0f * 0.02f, 1e-3f);
}

TEST(TiltSteering, RigidBodyFormWithoutABodyIgnoresTheStart) {
    // The collider only fills the body slot, which may not be empty, so the controller finds no
    // RigidBody.
    Form bare{"HorseController", R"({"type": "BoxCollider"})"};
    TiltHorse h(bare, R"("isDevAccel": false)");
    h.w.frames(1);
    test::invoke(*h.ctl, "StartRace");
    // The start is refused as a whole: neither the flag nor the animations of horse and rider
    // change.
    EXPECT_FALSE(h.ctl->hasStarted());
    EXPECT_TRUE(h.anim->getBool("Idle"));
    EXPECT_FALSE(h.rider->getBool("RGallop"));
}

TEST(TiltSteering, RivalFormSendsItsAgentToTheTargetButNeverPushes) {
    TiltHorse h(kForms[2], R"("isDevAccel": false)", R"(
        {"name": "Track", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "NavSurface", "size": [10, 1, 60]}]},
        {"name": "Goal", "tag": "AiTarget", "transform": {"position": [0, 0, 20]}},)");
    // The cast is unchecked and holds only because kForms[2] creates an EnemyAI.
    auto* rival = static_cast<EnemyAI*>(h.ctl);
    auto* rb = h.horse->getComponent<RigidBody>();
    auto* agent = h.horse->getComponent<NavAgent>();
    // The scene data names no destination, so the one found here comes from the object tagged
    // "AiTarget".
    ASSERT_TRUE(rival->destination);
    EXPECT_EQ(rival->destination.get(), &h.w.scene().find("Goal")->transform());
    EXPECT_EQ(rival->agent.get(), agent);
    h.w.frames(2);
    test::invoke(*rival, "StartRace");
    ASSERT_TRUE(agent->hasDestination());
    EXPECT_NEAR(glm::distance(agent->destination(), glm::vec3(0, 0, 20)), 0.0f, 0.3f);
    EXPECT_FALSE(rb->isKinematic());
    EXPECT_TRUE(h.anim->getBool("Sprint"));
    EXPECT_FALSE(rival->hasStarted());
    h.w.frames(60);
    // The horse faces +X, so movement along z can only be the agent's work and not a push along
    // its facing.
    EXPECT_GT(h.horse->transform().position().z, 1.0f) << "the agent carries it toward the target";
    // The start made the body non-kinematic, so an impulse would show up in this velocity.
    EXPECT_NEAR(glm::length(rb->velocity()), 0.0f, 1e-4f) << "no impulse from the controller";
}

TEST(TiltSteering, RivalJumpIsATenthOfASecondPulseAndEachCallEndsItsOwn) {
    TiltHorse h(kForms[2], R"("isDevAccel": false)");
    h.w.frames(1);
    test::invoke(*h.ctl, "Jump");
    EXPECT_TRUE(h.anim->getBool("SprintJump"));
    // A tenth of a second is six default frames: still set after the fifth, cleared by the sixth.
    h.w.frames(5);
    EXPECT_TRUE(h.anim->getBool("SprintJump"));
    h.w.frames(1);
    EXPECT_FALSE(h.anim->getBool("SprintJump"));

    // Two calls 0.05 s apart: the first reset ends the second pulse early, the second resets again.
    test::invoke(*h.ctl, "Jump");
    // Counted from the first call, its reset is due at frame 6 and that of the second call at
    // frame 9. The flag is therefore set at frame 5 and cleared at 6. Set by hand after that, it
    // lasts through frame 8 and is cleared at 9.
    h.w.frames(3);
    test::invoke(*h.ctl, "Jump");
    h.w.frames(2);
    EXPECT_TRUE(h.anim->getBool("SprintJump"));
    h.w.frames(1);
    EXPECT_FALSE(h.anim->getBool("SprintJump"));
    h.anim->setBool("SprintJump", true);
    h.w.frames(2);
    EXPECT_TRUE(h.anim->getBool("SprintJump"));
    h.w.frames(1);
    EXPECT_FALSE(h.anim->getBool("SprintJump"));
}

} // namespace
} // namespace hr
