// The player's horse controller on the real physics: the spawned template standing, galloping,
// running, jumping with and without the held lift, the take-off tolerance, heading steps and dead.
#include <gtest/gtest.h>

#include "HorseWorld.h"

namespace hr {
namespace {

using test::HorseWorld;

float headingGap(float a, float b) {
    return std::fabs(math::deltaAngle(a, b));
}

TEST(Controller, StandsBeforeTheStartYetJumpsInPlace) {
    HorseWorld h(0.0f, {0.0f, 0.0f, 5.0f});
    h.seconds(2.0);
    EXPECT_NEAR(h.pos().x, 0.0f, 1e-3);
    EXPECT_NEAR(h.pos().z, 5.0f, 1e-3);
    EXPECT_NEAR(h.pos().y, 0.0f, 0.05);
    EXPECT_TRUE(h.motor->isGrounded());
    EXPECT_NEAR(h.forward(), 0.0f, 1e-3);
    EXPECT_EQ(h.anim->currentStateName(), "H_Idle_01");

    ASSERT_TRUE(h.tapJump());
    float peak = h.peakOver(1.0);
    EXPECT_GT(peak, 1.8f);
    EXPECT_NEAR(h.pos().z, 5.0f, 1e-3); // straight up and down
}

TEST(Controller, CruisesAndRunsAlongItsFacingWithForwardAtOne) {
    struct Case {
        float heading;
        bool run;
        float speed;
        glm::vec3 dir;
    };
    const Case cases[] = {
        {0.0f, false, 7.0f, {0, 0, 1}},
        {0.0f, true, 15.0f, {0, 0, 1}},
        {90.0f, false, 7.0f, {1, 0, 0}},
        {90.0f, true, 15.0f, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heading) + (c.run ? " run" : " cruise"));
        HorseWorld h(c.heading, {-20.0f, 0.0f, 5.0f});
        h.frames(2);
        h.ctl->StartRace();
        h.hold("Run", c.run);
        h.seconds(2.0);
        glm::vec3 v = h.velocity();
        EXPECT_NEAR(glm::dot(v, c.dir), c.speed, 0.05f);
        EXPECT_NEAR(h.horizontalSpeed(), c.speed, 0.05f);
        EXPECT_NEAR(h.motor->forwardSpeed(), c.speed, 0.05f);
        // Cruising already gives a full "Forward"; running does not push it beyond 1.
        EXPECT_NEAR(h.forward(), 1.0f, 1e-3);
        EXPECT_TRUE(h.anim->isCurrentStateTag("Gallop"));
        EXPECT_NEAR(h.pos().y, 0.0f, 0.05);
        // The rider gallops once the race has started.
        auto* rider = h.horse->transform().find("Rider")->sceneObject().getComponent<Animator>();
        EXPECT_TRUE(rider->getBool("RGallop"));
        EXPECT_EQ(rider->currentStateName(), "R_Gallop");
    }
}

TEST(Controller, RunOperationLastsUntilTheNextPhysicsTick) {
    HorseWorld h;
    h.frames(1);
    h.ctl->Run(true);
    EXPECT_FLOAT_EQ(h.motor->getMaxMoveSpeed(), 15.0f);
    h.frames(2); // at least one physics tick
    EXPECT_FLOAT_EQ(h.motor->getMaxMoveSpeed(), 7.0f);
    h.ctl->Run(false);
    EXPECT_FLOAT_EQ(h.motor->getMaxMoveSpeed(), 7.0f);
}

TEST(Controller, TapJumpReachesBaseHeightAndHeldButtonLiftsHigher) {
    // Take-off speed sqrt(2 * 2 * 25) = 10.
    HorseWorld tap;
    tap.frames(5);
    EXPECT_FLOAT_EQ(tap.ctl->jumpImpulse(), 10.0f);
    ASSERT_TRUE(tap.tapJump());
    float tapPeak = tap.peakOver(1.5);
    // 2 units, plus the 0.02 s steps of the integration and the one lift tick of the take-off, in
    // which the button still reads as held.
    EXPECT_GT(tapPeak, 1.95f);
    EXPECT_LT(tapPeak, 2.35f);
    EXPECT_TRUE(tap.motor->isGrounded());
    EXPECT_NEAR(tap.pos().y, 0.0f, 0.05);

    HorseWorld held;
    held.frames(5);
    held.hold("Jump", true);
    float heldPeak = held.peakOver(1.5);
    // The held apex from the controller's numbers, stepped at the 0.02 s physics tick in the
    // controller's order: the motor's move (gravity 25) comes first and the take-off impulse then
    // sets the vertical speed to 10, so the take-off tick keeps its full 10; then the lift, 20
    // fading to 0 over 0.5 s, read before its timer advances. That gives 3.94 units (in
    // continuous time the same numbers give 3.67: 3.54 at the end of the lift plus 2.5^2 / 50).
    double v = 10.0, y = 0.0, peak = 0.0, timer = 0.0;
    for (int tick = 0; tick < 100; ++tick) {
        double a = tick == 0 ? 0.0 : -25.0;
        if (timer < 0.5 - 1e-9) {
            a += 20.0 * (1.0 - timer / 0.5);
            timer = std::min(timer + 0.02, 0.5);
        }
        v += a * 0.02;
        y += v * 0.02;
        peak = std::max(peak, y);
    }
    EXPECT_NEAR(peak, 3.94, 0.005);
    EXPECT_NEAR(heldPeak, peak, 0.02); // measured 3.942
    // The held button does not bounce it off again on landing.
    held.seconds(1.0);
    EXPECT_NEAR(held.pos().y, 0.0f, 0.05);
}

TEST(Controller, HoldingTooLongBeforeLandingGivesNoTakeOffUntilReleased) {
    HorseWorld h;
    h.frames(5);
    ASSERT_TRUE(h.tapJump());
    h.seconds(0.2); // airborne, rising
    ASSERT_GT(h.pos().y, 1.0f);
    h.hold("Jump", true); // pressed in the air and kept held through the landing
    h.seconds(1.5);
    EXPECT_NEAR(h.pos().y, 0.0f, 0.05);
    EXPECT_GT(h.ctl->jumpHeldTime(), 0.15f);
    EXPECT_LT(h.peakOver(0.5), 0.05f);

    // Release re-arms; the next press takes off.
    h.hold("Jump", false);
    h.frames(1);
    EXPECT_TRUE(h.ctl->canJump());
    EXPECT_FLOAT_EQ(h.ctl->jumpHeldTime(), 0.0f);
    EXPECT_TRUE(h.tapJump());
    EXPECT_GT(h.peakOver(1.0), 1.8f);
}

TEST(Controller, PressShortlyBeforeLandingStillTakesOff) {
    HorseWorld h;
    h.frames(5);
    ASSERT_TRUE(h.tapJump());
    // Fall until just before touching down, then press: the held time at landing is below 0.15 s.
    while (!(h.velocity().y < 0.0f && h.pos().y < 0.3f))
        h.frames(1);
    h.hold("Jump", true);
    h.seconds(0.3);
    EXPECT_GT(h.pos().y, 0.5f);
}

TEST(Controller, Jump1NeedsAPhysicsTickBeforeTheNextFrameTick) {
    // Frames of exactly one physics tick, then a frame with none.
    HorseWorld h;
    h.w.frames(5, 0.02);
    h.ctl->Jump1();
    h.w.frames(1, 0.02);
    h.w.frames(30, 0.02);
    EXPECT_GT(h.pos().y, 1.0f);

    HorseWorld none;
    none.w.frames(5, 0.02);
    none.ctl->Jump1();
    none.w.frames(1, 0.01); // no tick: the frame tick replaces the request with the button's state
    none.w.frames(30, 0.02);
    EXPECT_LT(none.pos().y, 0.05f);
}

TEST(Controller, HeadingStepsEaseFromSpawnHeadingTowardAbsoluteYaw) {
    HorseWorld h(90.0f, {-20.0f, 0.0f, 100.0f});
    h.frames(2);
    h.ctl->StartRace();
    h.ctl->RightTurn();
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 5.0f);
    h.seconds(1.0);
    // Toward 5, not 95: from 90 the heading goes down.
    float after1 = h.heading();
    EXPECT_LT(after1, 85.0f);
    EXPECT_GT(after1, 5.0f);
    h.seconds(12.0);
    EXPECT_LT(headingGap(h.heading(), 5.0f), 1.0f);
    // The run follows the facing.
    glm::vec3 v = h.velocity();
    EXPECT_NEAR(std::atan2(v.x, v.z) * math::kRad2Deg, 5.0f, 1.5f);
    EXPECT_NEAR(h.horizontalSpeed(), 7.0f, 0.1f);

    // Two rights and a left: one step net.
    h.ctl->RightTurn();
    h.ctl->RightTurn();
    h.ctl->LeftTurn();
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), 10.0f);
    EXPECT_EQ(h.ctl->targetEuler(), glm::vec3(0.0f, 10.0f, 0.0f));
}

TEST(Controller, TurnsBeforeTheStartOnlySetTheTarget) {
    HorseWorld h(30.0f);
    h.frames(2);
    h.ctl->LeftTurn();
    h.seconds(2.0);
    EXPECT_LT(headingGap(h.heading(), 30.0f), 0.01f);
    EXPECT_FLOAT_EQ(h.ctl->targetHeading(), -5.0f);
    h.ctl->StartRace();
    h.seconds(2.0);
    EXPECT_LT(h.heading(), 29.0f);
}

TEST(Controller, DeadZeroesForwardAndStopsSteering) {
    HorseWorld h(0.0f, {0.0f, 0.0f, 5.0f});
    h.frames(2);
    h.ctl->StartRace();
    h.seconds(2.0);
    ASSERT_NEAR(h.forward(), 1.0f, 1e-3);
    h.ctl->dead = true;
    h.ctl->RightTurn();
    h.frames(2); // one physics tick at least
    EXPECT_FLOAT_EQ(h.forward(), 0.0f);
    float heading = h.heading();
    h.seconds(2.0);
    EXPECT_FLOAT_EQ(h.forward(), 0.0f);
    EXPECT_LT(headingGap(h.heading(), heading), 1e-3f);
    // A press of "Jump" no longer does anything either.
    h.hold("Jump", true);
    EXPECT_LT(h.peakOver(0.5), 0.05f);
}

TEST(Controller, JoystickTurnsTheMoveDirectionByTheCameraHeading) {
    // Camera looking along +X: a move direction along +Z turns to +X in one frame.
    HorseWorld h(0.0f, {0.0f, 0.0f, 5.0f});
    SceneObject* cam = h.w.scene().find("Main Camera");
    cam->transform().setRotation(math::fromEuler({20.0f, 90.0f, 0.0f}));
    h.frames(2);
    h.ctl->StartRace();
    h.frames(1);
    EXPECT_NEAR(h.ctl->moveDirection().z, 1.0f, 1e-4);
    h.w.input().setJoystickHeld(true);
    h.frames(1);
    glm::vec3 d = h.ctl->moveDirection();
    EXPECT_NEAR(d.x, 1.0f, 1e-3);
    EXPECT_NEAR(d.z, 0.0f, 1e-3);
    EXPECT_LE(glm::length(d), 1.0f + 1e-5f);
}

TEST(Controller, TemplateWithoutItsCompanionsSaysSoOnce) {
    test::TestWorld w;
    auto& o = w.scene().createObject("Bare");
    o.addComponent<MyBaseController>();
    w.frames(10);
    size_t n = 0;
    for (auto& l : w.engine->log().lines())
        if (l.text.find("MyBaseController on 'Bare' lacks CharacterMotor Animator CapsuleCollider") !=
            std::string::npos)
            ++n;
    EXPECT_EQ(n, 1u);
}

} // namespace
} // namespace hr
