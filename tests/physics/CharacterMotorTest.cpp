// The character motor's contract, with a plain sphere-cast probe standing in for the game's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PhysicsKit.h"
#include "platform/CharacterMotor.h"
#include "platform/Math.h"

namespace hr {
namespace {

using test::box;
using test::kTick;
using test::ticks;

// A sphere cast straight down from the middle of the horse, as the game's probe does.
class SphereProbe : public Component, public GroundProbe {
public:
    // The cast starts 1 above the horse's origin, which sits at its feet, and stops once the
    // sphere's bottom is `distance` below that start, so with 1.1 the probe finds ground down to
    // 0.1 under the feet.
    glm::vec3 center{0, 1, 0};
    float radius = 0.4f;
    float distance = 1.1f;
    int mask = 1 << test::kGround;

    // Refreshes the cached result that the getters below return. With detection off the cast is
    // skipped and the answer is false.
    bool DetectGround() override {
        glm::vec3 origin = transform().transformPoint(center);
        // The sphere's centre travels `distance - radius`, here 1.1 - 0.4 = 0.7, because its
        // surface already reaches `radius` ahead of the centre.
        grounded_ = detect_ &&
                    Physics::sphereCast(scene(), origin, radius, {0, -1, 0}, hit_, distance - radius, mask);
        if (!grounded_) {
            // Dropping the old hit keeps a stale point or collider from outliving the contact; the
            // normal goes back to straight up so that a caller in the air still reads a unit
            // vector.
            hit_ = RaycastHit{};
            hit_.normal = {0, 1, 0};
        }
        return grounded_;
    }
    // Answers from the last DetectGround, so a change through setDetectGround shows here only
    // after the next probe.
    bool isGrounded() const override { return grounded_; }
    glm::vec3 groundNormal() const override { return hit_.normal; }
    glm::vec3 groundPoint() const override { return hit_.point; }
    Collider* groundCollider() const override { return hit_.collider; }
    bool standingOnLedge() const override { return ledge; }
    glm::vec3 surfaceNormal() const override { return ledgeNormal; }
    // Set by a test and left alone by DetectGround, so a ledge can be claimed while the cast
    // itself hits a flat floor.
    bool ledge = false; // what the game's ledge test would say
    glm::vec3 ledgeNormal{0, 1, 0};
    bool detectGround() const override { return detect_; }
    void setDetectGround(bool on) override { detect_ = on; }

private:
    bool detect_ = true;
    bool grounded_ = false;
    RaycastHit hit_;
};

// Calls move once per physics tick, as the horse controller does.
class Driver : public Component {
public:
    glm::vec3 desired{0.0f};
    float acceleration = 30.0f;
    float deceleration = 8.0f;
    // Runs inside the tick, straight after move, so it can read or change the velocity that move
    // has just left.
    std::function<void(CharacterMotor&)> afterMove;
    void onPhysicsTick() override {
        auto* m = getComponent<CharacterMotor>();
        m->move(desired, acceleration, deceleration);
        if (afterMove) afterMove(*m);
    }
};

// A world with one horse under test. The body, motor, probe and driver sit on the same object, and
// the driver fetches the motor anew each tick. Tests set the driver's fields and then advance the
// world with ticks.
struct Horse {
    test::EngineWorld w;
    SceneObject* obj;
    CharacterMotor* motor;
    RigidBody* rb;
    Driver* driver;

    // Ground is laid by the caller through `ground`; the horse stands at `at`.
    explicit Horse(const std::function<void(Scene&)>& ground, glm::vec3 at = {0, 0, 0}) {
        ground(w.scene());
        obj = &w.scene().createObject("Horse");
        obj->setLayer(test::kHorse);
        obj->transform().setPosition(at);
        // Centred 1 up so that the object's origin is at the feet: standing on a floor whose top
        // is at y = 0 gives a position of about y = 0.
        obj->addComponent<CapsuleCollider>()->setCenter({0, 1, 0});
        rb = obj->addComponent<RigidBody>();
        motor = obj->addComponent<CharacterMotor>();
        obj->addComponent<SphereProbe>();
        driver = obj->addComponent<Driver>();
    }
    glm::vec3 flatVelocity() const {
        glm::vec3 v = rb->velocity();
        return {v.x, 0, v.z};
    }
};

void flatFloor(Scene& s) {
    // One unit thick and centred at -0.5, which puts the top face at y = 0.
    box(s, "Floor", {0, -0.5f, 0}, {200, 1, 200}, test::kGround);
}

// ---- move ---------------------------------------------------------------------------------------

TEST(CharacterMotor, OneTickOfMoveFollowsTheContract) {
    float turned = 8.0f * kTick * 90.0f * math::kDeg2Rad; // 16% of the 90 degrees to the desired direction
    struct Case {
        const char* what;
        glm::vec3 v0, desired;
        float acceleration, deceleration, maxMoveSpeed;
        glm::vec3 expected;
    };
    // A tick is 0.02 s, so an acceleration of 30 adds 0.6 and a deceleration of 8 damps by 16%.
    // From 6.8 toward 7 the sum 7.4 is cut to 7; from 4.8 with a maximum of 5 the sum 5.4 is cut
    // to 5. Damping takes 7 to 5.88, and a non-zero acceleration then takes off 0.6 more, giving
    // 5.28. The turning case has no acceleration, so the deceleration alone swings the velocity by
    // 14.4 degrees, to about (6.78, 0, 1.74).
    const Case cases[] = {
        {"accelerates by a dt", {0, 0, 0}, {0, 0, 7}, 30, 8, 10, {0, 0, 0.6f}},
        {"never beyond the desired speed", {0, 0, 6.8f}, {0, 0, 7}, 30, 8, 10, {0, 0, 7}},
        {"never beyond max move speed", {0, 0, 4.8f}, {0, 0, 7}, 30, 8, 5, {0, 0, 5}},
        {"capped at max move speed", {0, 0, 6.8f}, {0, 0, 7}, 30, 8, 5, {0, 0, 5}},
        {"limited by acceleration toward a far target", {0, 0, 3}, {0, 0, 20}, 30, 8, 15, {0, 0, 3.6f}},
        {"damps without a desired velocity", {0, 0, 7}, {0, 0, 0}, 0, 8, 10, {0, 0, 7 * (1 - 8 * kTick)}},
        {"damps, then decelerates", {0, 0, 7}, {0, 0, 0}, 30, 8, 10, {0, 0, 7 * (1 - 8 * kTick) - 0.6f}},
        {"turns toward the desired direction keeping speed",
         {7, 0, 0},
         {0, 0, 7},
         0,
         8,
         10,
         {7 * std::cos(turned), 0, 7 * std::sin(turned)}},
        {"vertical part of the desired velocity ignored", {0, 0, 0}, {0, 9, 7}, 30, 8, 10, {0, 0, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per case, so no speed or contact carries over from the one before.
        Horse h(flatFloor);
        ticks(h.w, 10); // settle on the floor
        ASSERT_TRUE(h.motor->isGrounded());
        h.motor->maxMoveSpeed = c.maxMoveSpeed;
        h.driver->desired = c.desired;
        h.driver->acceleration = c.acceleration;
        h.driver->deceleration = c.deceleration;
        // Set after settling, since the ticks on the floor run move with no desired velocity and
        // would damp it away.
        h.motor->setVelocity(c.v0);
        ticks(h.w, 1);
        glm::vec3 v = h.flatVelocity();
        EXPECT_NEAR(v.x, c.expected.x, 2e-3f);
        EXPECT_NEAR(v.z, c.expected.z, 2e-3f);
        EXPECT_NEAR(h.rb->velocity().y, 0.0f, 0.05f); // held on the floor, not bouncing
    }
}

TEST(CharacterMotor, CruiseBuildsUpByAccelerationAndHoldsTheCap) {
    Horse h(flatFloor);
    ticks(h.w, 10);
    h.motor->maxMoveSpeed = 5.0f;
    h.driver->desired = {0, 0, 7};
    for (int k = 1; k <= 30; ++k) {
        ticks(h.w, 1);
        // The desired 7 lies above the cap of 5: tick 8 gives 4.8, tick 9 would give 5.4 and is
        // held at 5, as are the ticks after it.
        EXPECT_NEAR(h.motor->forwardSpeed(), std::min(0.6f * k, 5.0f), 2e-3f) << "tick " << k;
        EXPECT_TRUE(h.motor->isGrounded());
    }
    EXPECT_NEAR(h.obj->transform().position().y, 0.0f, 0.02f);
}

TEST(CharacterMotor, VerticalImpulseReachesTheJumpHeightForGravity25) {
    Horse h(flatFloor);
    h.driver->desired = {0, 0, 7};
    ticks(h.w, 30);
    float ground = h.obj->transform().position().y;
    const float takeOff = std::sqrt(2.0f * 2.0f * h.motor->getGravity()); // 10: a 2 m jump
    bool jumped = false, rising = false;
    h.driver->afterMove = [&](CharacterMotor& m) {
        // As the controller does: off while rising, on again from the apex.
        if (rising) m.setDetectGround(m.velocity().y < 0.0001f);
        // Stays true past the apex until the motor reports ground, so detection is switched back
        // on during the fall and the landing can be seen.
        rising = rising && !m.isGrounded();
        if (!jumped) {
            jumped = rising = true;
            glm::vec3 before = m.velocity();
            m.verticalImpulse(takeOff);
            // The impulse must leave the vertical speed at exactly `takeOff` and the forward run
            // as it was.
            EXPECT_FLOAT_EQ(m.velocity().y, takeOff);
            EXPECT_FLOAT_EQ(m.velocity().z, before.z);
            m.setDetectGround(false);
        }
    };
    float apex = ground;
    bool landed = false;
    for (int i = 0; i < 100; ++i) {
        ticks(h.w, 1);
        apex = std::max(apex, h.obj->transform().position().y);
        // The first ticks are skipped because the motor may still report the ground it jumped
        // from. The flight lasts about 2 * 10 / 25 = 0.8 s, or 40 ticks, so 100 ticks leave ample
        // time to land.
        if (i > 5 && h.motor->isGrounded()) landed = true;
    }
    EXPECT_NEAR(apex - ground, 2.0f, 0.12f); // v^2 / 2g, less half a step of the discrete climb
    EXPECT_TRUE(landed);
    EXPECT_NEAR(h.obj->transform().position().y, ground, 0.03f);
}

TEST(CharacterMotor, AirborneFallIsCappedAtMaxFallSpeed) {
    Horse h(flatFloor, {0, 200, 0});
    h.motor->maxFallSpeed = 12.0f;
    // 60 ticks are 1.2 s, in which a gravity of 25 alone would reach 30 m/s; the cap of 12 is met
    // after about 24 ticks. The fall stays under 15 m, far above the floor.
    ticks(h.w, 60);
    EXPECT_FALSE(h.motor->isGrounded());
    EXPECT_NEAR(h.rb->velocity().y, -12.0f, 1e-4f);
}

// ---- slopes and platforms -----------------------------------------------------------------------

std::function<void(Scene&)> ramp(float degrees) {
    // Captures the angle by value, since the returned function runs after ramp has ended.
    return [degrees](Scene& s) {
        float k = std::tan(degrees * math::kDeg2Rad);
        // A plane through the origin that rises toward +z: at z = 20 its height is 20 * k, about
        // 7.3 for 20 degrees.
        std::vector<glm::vec3> v = {
            {-20, -20 * k, -20}, {20, -20 * k, -20}, {-20, 20 * k, 20}, {20, 20 * k, 20}};
        SceneObject& o = s.createObject("Ramp");
        o.setLayer(test::kGround);
        // This winding gives both triangles a normal that points up and back toward -z.
        o.addComponent<MeshCollider>()->setMesh(v, {0, 2, 1, 1, 2, 3});
    };
}

TEST(CharacterMotor, WalkableSlopeHoldsAndIsFollowedASteepOneSlides) {
    {
        SCOPED_TRACE("20 degrees, standing");
        Horse h(ramp(20), {0, 0.1f, 0});
        ticks(h.w, 50);
        glm::vec3 p0 = h.obj->transform().position();
        ticks(h.w, 50);
        EXPECT_TRUE(h.motor->isGrounded());
        EXPECT_LT(glm::length(h.obj->transform().position() - p0), 0.02f);
    }
    {
        SCOPED_TRACE("20 degrees, running up");
        // At z = -5 the ramp is about 1.8 lower, so the horse drops first; the ticks before p0
        // cover both the landing and the run-up to full speed.
        Horse h(ramp(20), {0, 0.1f, -5});
        ticks(h.w, 20);
        h.driver->desired = {0, 0, 7};
        ticks(h.w, 20);
        glm::vec3 p0 = h.obj->transform().position();
        ticks(h.w, 25);
        glm::vec3 d = h.obj->transform().position() - p0;
        EXPECT_NEAR(d.y / d.z, std::tan(20 * math::kDeg2Rad), 0.03f);
        EXPECT_NEAR(glm::length(h.rb->velocity()), 7.0f, 0.1f); // the speed is along the ground
        EXPECT_TRUE(h.motor->isGrounded());
    }
    {
        SCOPED_TRACE("60 degrees");
        // The rounded bottom of the capsule rests higher above the slope under its axis the
        // steeper the slope is, so this start is higher than the 0.1 used at 20 degrees.
        Horse h(ramp(60), {0, 0.6f, 0});
        ticks(h.w, 5);
        glm::vec3 p0 = h.obj->transform().position();
        ticks(h.w, 50);
        EXPECT_LT(h.obj->transform().position().y - p0.y, -1.0f);
    }
}

TEST(CharacterMotor, OnALedgeTheRunFollowsTheSurfaceNormal) {
    Horse h(flatFloor);
    ticks(h.w, 10);
    auto* probe = h.obj->getComponent<SphereProbe>();
    probe->ledge = true;
    float a = 20 * math::kDeg2Rad;
    // The floor stays flat and only this normal is tilted, so an upward velocity can come only
    // from the motor following surfaceNormal.
    probe->ledgeNormal = {0, std::cos(a), -std::sin(a)}; // a step's top rising toward +z
    glm::vec3 after(0.0f);
    // Taken right after move, before the physics step can change the velocity against the real,
    // flat floor.
    h.driver->afterMove = [&](CharacterMotor& m) { after = m.velocity(); };
    h.driver->desired = {0, 0, 7};
    // Already at the desired speed, so the tick changes only the direction.
    h.motor->setVelocity({0, 0, 7});
    ticks(h.w, 1);
    // Along that plane at the same speed, pressed into it by gravity for one tick.
    glm::vec3 expected = glm::vec3(0, std::sin(a), std::cos(a)) * 7.0f - probe->ledgeNormal * (25.0f * kTick);
    // With 0.5 of gravity along the normal, y is 7 sin 20 - 0.5 cos 20, about 1.92, and z is 7 cos
    // 20 + 0.5 sin 20, about 6.75.
    EXPECT_NEAR(after.y, expected.y, 1e-4f);
    EXPECT_NEAR(after.z, expected.z, 1e-4f);
}

TEST(CharacterMotor, KinematicGroundCarriesTheHorse) {
    // Declared before the horse because the ground function fills it in from inside the Horse
    // constructor.
    SceneObject* deck = nullptr;
    Horse h([&](Scene& s) {
        deck = &box(s, "Deck", {0, -0.5f, 0}, {10, 1, 10}, test::kGround);
        deck->addComponent<RigidBody>()->setIsKinematic(true);
    });
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            deck->transform().translate({0, 0, 2.0f * kTick});
            ticks(h.w, 1);
        }
    };
    // Lets the horse settle and pick up the deck's speed before measuring. The next 50 ticks at
    // 0.04 each move the deck 2 m; its whole travel of 2.8 m is less than its half length of 5.
    step(20);
    float z0 = h.obj->transform().position().z;
    step(50);
    EXPECT_NEAR(h.obj->transform().position().z - z0, 2.0f, 0.05f);
    EXPECT_TRUE(h.motor->isGrounded());
}

// ---- rotate and the rest ------------------------------------------------------------------------

TEST(CharacterMotor, RotateTurnsTheBodyByTheSlerpFraction) {
    Horse h(flatFloor);
    h.w.frames(1); // frame time 1/60 s
    float dt = h.w.clock().deltaTime();
    float quarter = 0.25f * 90.0f / (math::kPi * dt); // angular speed giving a fraction of 0.25
    // The vertical part is ignored; what is left must reach 0.0001 in squared length.
    h.motor->rotate({0, 1, 0}, quarter);
    // 0.005 squared is 0.000025, below the limit, so the heading must not change.
    h.motor->rotate({0.005f, 3, 0}, quarter);
    EXPECT_NEAR(h.obj->transform().eulerAngles().y, 0.0f, 1e-3f);
    // Flattened, this points along +x, 90 degrees from the starting heading, and a quarter of that
    // is 22.5.
    h.motor->rotate({1, 5, 0}, quarter);
    EXPECT_NEAR(h.obj->transform().eulerAngles().y, 22.5f, 0.01f);
    // The body takes it at its next step (and keeps the horse upright).
    ticks(h.w, 1);
    EXPECT_NEAR(h.obj->transform().eulerAngles().y, 22.5f, 0.01f);
    EXPECT_NEAR(h.obj->transform().up().y, 1.0f, 1e-5f);
}

TEST(CharacterMotor, DrivesItsBodyWithoutWorldGravityAndThroughTheProbe) {
    Horse h(flatFloor);
    // The fixture sets neither of these on the body; the motor applies its own gravity instead.
    EXPECT_FALSE(h.rb->useGravity);
    EXPECT_TRUE(h.rb->freezeRotation());
    EXPECT_FLOAT_EQ(h.motor->getGravity(), 25.0f);
    h.motor->setDetectGround(false);
    EXPECT_FALSE(h.motor->detectGround());
    // The grounded state is cached by the probe, so ticks must pass before the switch shows in
    // isGrounded.
    ticks(h.w, 2);
    EXPECT_FALSE(h.motor->isGrounded());
    h.motor->setDetectGround(true);
    ticks(h.w, 2);
    EXPECT_TRUE(h.motor->isGrounded());
    h.motor->addForce({0, 0, 3}, ForceMode::VelocityChange);
    // VelocityChange ignores mass, and the result can be read at once without a tick.
    EXPECT_NEAR(h.motor->velocity().z, 3.0f, 1e-5f);
}

} // namespace
} // namespace hr
