// The physics world through the real engine: bodies and forces, the layer matrix, determinism.
#include <gtest/gtest.h>

#include <cstring>

#include "PhysicsKit.h"
#include "platform/Engine.h"

namespace hr {
namespace {

using namespace test;

// ---- bodies and forces --------------------------------------------------------------------------

TEST(PhysicsBodies, FallingBodyFollowsGravityThenRestsOnTheBox) {
    test::EngineWorld w;
    // The box is 1 high and centred at y -0.5, so its top lies at y 0 and the ball comes to rest
    // with its centre at its radius, 0.5.
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& b = ball(w.scene(), "Ball", {0, 5, 0});
    // 20 steps are 0.4 s: the speed reaches 3.924 and the drop is 9.81 * 0.0004 * 210 = 0.824, so
    // the ball is still near y 4.18 and no contact disturbs the formula.
    ticks(w, 20);
    // Semi-implicit Euler, one 0.02 s step per tick: v_n = -g n dt, y_n = y0 - g dt^2 n(n+1)/2.
    auto* rb = b.getComponent<RigidBody>();
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.4f, 1e-4f);
    EXPECT_NEAR(b.transform().position().y, 5.0f - 9.81f * kTick * kTick * 210.0f, 1e-4f);
    // The 4.5 m fall takes a little under 1 s, about 48 steps; the rest of the 150 lets the ball
    // settle.
    ticks(w, 130);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 0.05f);
}

// One force mode with the speed it must give; the same push is used for each, so only mass and
// step length tell the modes apart.
struct ForceCase {
    ForceMode mode;
    float expected; // velocity along x after one step, mass 2, push of 10
};

TEST(PhysicsBodies, ForceModesGiveTheirVelocityAfterOneStep) {
    // Force and Impulse divide by the mass, Force and Acceleration are scaled by the step: 0.1, 5,
    // 10 and 0.2 in this order.
    const ForceCase cases[] = {
        {ForceMode::Force, 10.0f / 2.0f * kTick},
        {ForceMode::Impulse, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f},
        {ForceMode::Acceleration, 10.0f * kTick},
    };
    // A push may come before the world has stepped with the body at all, and must then be kept for
    // the first step; both orders have to give the same speed.
    for (bool beforeFirstStep : {true, false}) {
        for (const ForceCase& fc : cases) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(int(fc.mode)) +
                         (beforeFirstStep ? " added with the body" : " on a live body"));
            test::EngineWorld w;
            SceneObject& b = ball(w.scene(), "Ball", {0, 0, 0});
            auto* rb = b.getComponent<RigidBody>();
            rb->setMass(2.0f);
            rb->useGravity = false;
            if (!beforeFirstStep) ticks(w, 1);
            rb->addForce({10, 0, 0}, fc.mode);
            ticks(w, 1);
            EXPECT_NEAR(rb->velocity().x, fc.expected, 1e-5f);
            // Forces last one step; velocity changes stay.
            ticks(w, 1);
            EXPECT_NEAR(rb->velocity().x, fc.expected, 1e-5f);
        }
    }
}

TEST(PhysicsBodies, DragSlowsBodiesByOneOverOnePlusDragDt) {
    test::EngineWorld w;
    SceneObject& b = ball(w.scene(), "Ball", {0, 0, 0});
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    rb->drag = 2.0f;
    rb->setVelocity({10, 0, 0});
    ticks(w, 10);
    // Each step multiplies the speed by 1 / 1.04, so ten steps leave about 6.756. A continuous
    // decay, exp(-0.4), would give 6.703, which the tolerance rejects.
    EXPECT_NEAR(rb->velocity().x, 10.0f * std::pow(1.0f / (1.0f + 2.0f * kTick), 10.0f), 1e-4f);
}

TEST(PhysicsBodies, RigidBodyAddedToAStaticColliderAtRunTimeFalls) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& piece = box(w.scene(), "Piece", {0, 2, 0}, {1, 0.2f, 1});
    // Without a RigidBody the box is static, so it has to hang exactly where it was put even
    // though the world has already stepped with it.
    ticks(w, 10);
    EXPECT_FLOAT_EQ(piece.transform().position().y, 2.0f);
    auto* rb = piece.addComponent<RigidBody>();
    // Ten steps of free fall drop the piece by 9.81 * 0.0004 * 55 = 0.216, to about y 1.78, at a
    // speed near 1.96.
    ticks(w, 10);
    EXPECT_LT(piece.transform().position().y, 1.9f);
    EXPECT_LT(rb->velocity().y, -1.0f);
    ticks(w, 100);
    // Half of the piece's height of 0.2, lying flat on the floor.
    EXPECT_NEAR(piece.transform().position().y, 0.1f, 0.03f);
}

TEST(PhysicsBodies, KinematicSwitchedAtRunTime) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& piece = box(w.scene(), "Piece", {0, 2, 0}, {1, 0.2f, 1});
    auto* rb = piece.addComponent<RigidBody>();
    rb->setIsKinematic(true);
    ticks(w, 20);
    EXPECT_FLOAT_EQ(piece.transform().position().y, 2.0f);
    rb->setIsKinematic(false);
    ticks(w, 10);
    EXPECT_LT(piece.transform().position().y, 1.9f);
    rb->setIsKinematic(true); // held where it is from the next step on
    // The height is read only after this step, so that the switch back to kinematic has taken
    // effect before the comparison starts.
    ticks(w, 1);
    float y = piece.transform().position().y;
    ticks(w, 10);
    EXPECT_FLOAT_EQ(piece.transform().position().y, y);
}

TEST(PhysicsBodies, KinematicBodyFollowsItsTransformAndPushes) {
    test::EngineWorld w;
    SceneObject& pusher = box(w.scene(), "Pusher", {-2, 0.5f, 0}, {1, 1, 1});
    auto* krb = pusher.addComponent<RigidBody>();
    krb->setIsKinematic(true);
    SceneObject& b = ball(w.scene(), "Ball", {0, 0.5f, 0});
    b.getComponent<RigidBody>()->useGravity = false;
    // The move comes before the tick, so each step sees 0.04 m of travel, 2 m/s. Fifty of them
    // carry the pusher from x -2 to 0.
    for (int i = 0; i < 50; ++i) {
        pusher.transform().translate({2.0f * kTick, 0, 0});
        ticks(w, 1);
    }
    // Bullet derives the kinematic body's velocity from its moves: what a moving platform adds.
    EXPECT_NEAR(krb->velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(pusher.transform().position().x, 0.0f, 1e-4f);
    // The pusher's front face ends at x 0.5 and the ball's radius is 0.5, so a ball pushed ahead
    // has its centre at about 1 or beyond.
    EXPECT_GT(b.transform().position().x, 0.9f);
}

TEST(PhysicsBodies, FreezeRotationKeepsABodyShovedHighUpright) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {40, 1, 40});
    std::vector<SceneObject*> pushers;
    // Both capsules share one world, 8 m apart in z, so each meets only its own board and they
    // differ only in the freeze flag.
    for (bool freeze : {false, true}) {
        float z = freeze ? 4.0f : -4.0f;
        SceneObject& o = w.scene().createObject(freeze ? "Frozen" : "Free");
        o.transform().setPosition({0, 0, z});
        o.addComponent<CapsuleCollider>()->setCenter({0, 1, 0});
        o.addComponent<RigidBody>()->setFreezeRotation(freeze);
        // A kinematic board that sweeps through at shoulder height.
        SceneObject& p = box(w.scene(), "Board", {-2, 1.8f, z}, {1, 0.3f, 1});
        p.addComponent<RigidBody>()->setIsKinematic(true);
        pushers.push_back(&p);
    }
    // The boards travel 6 m, from x -2 to 4. They strike well above the capsule's centre at y 1,
    // which is what tips the free one over.
    for (int i = 0; i < 100; ++i) {
        for (SceneObject* p : pushers)
            p->transform().translate({3.0f * kTick, 0, 0});
        ticks(w, 1);
    }
    // An up vector with y below 0.7 means a tilt of more than about 45 degrees.
    EXPECT_LT(w.scene().find("Free")->transform().up().y, 0.7f);
    SceneObject* frozen = w.scene().find("Frozen");
    EXPECT_FLOAT_EQ(frozen->transform().up().y, 1.0f);
    EXPECT_GT(frozen->transform().position().x, 1.0f); // it was pushed, not left behind
}

// ---- layers -------------------------------------------------------------------------------------

TEST(PhysicsLayers, PairSwitchedOffInTheMatrixDoesNotCollide) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10}, test::kGround);
    SceneObject& b = ball(w.scene(), "Ball", {0, 1, 0}, 0.5f, test::kHorse);
    auto* log = b.addComponent<HookLog>();
    ticks(w, 50);
    ASSERT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    ASSERT_EQ(log->count("hit:Floor"), 1);
    PhysicsWorld& p = physics(w);
    p.setLayerCollision(test::kHorse, test::kGround, false);
    // Asked with the layers the other way round: a pair has one setting, whichever layer is named
    // first.
    EXPECT_FALSE(p.layerCollision(test::kGround, test::kHorse));
    EXPECT_TRUE(p.layerCollision(test::kHorse, test::kHorse));
    // A resting body may have gone to sleep, and a sleeping one would not notice that its support
    // is gone.
    b.getComponent<RigidBody>()->wakeUp();
    ticks(w, 50);
    // One second of free fall is about 5 m, so the ball is far below the floor, and the unchanged
    // hit count shows it met nothing on the way.
    EXPECT_LT(b.transform().position().y, -2.0f);
    EXPECT_EQ(log->count("hit:Floor"), 1);

    // A layer change moves an object out of the switched-off pair.
    b.transform().setPosition({0, 1, 0});
    // Clears the speed gained while falling through the floor, so the second drop starts from
    // rest.
    b.getComponent<RigidBody>()->setVelocity({0, 0, 0});
    b.setLayer(0);
    ticks(w, 50);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
}

TEST(PhysicsLayers, LayerOfABodyWhoseColliderSitsOnAChildIsReadWhenChanged) {
    // Only the body's own object changes layer: its collider's record sees nothing.
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10}, test::kGround);
    physics(w).setLayerCollision(test::kHorse, test::kGround, false);
    SceneObject& crate = w.scene().createObject("Crate");
    crate.setLayer(test::kHorse);
    crate.transform().setPosition({0, 1, 0});
    crate.addComponent<RigidBody>();
    SceneObject& part = box(w.scene(), "Part", {0, 1, 0}, {1, 1, 1});
    part.transform().setParent(&crate.transform());
    // Five steps build the body on its old layer but drop it only about 0.06 m, so the part's
    // bottom is still well above the floor when the layer changes. If the change went unnoticed,
    // the crate would fall through.
    ticks(w, 5);
    crate.setLayer(0);
    ticks(w, 100);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);
}

TEST(PhysicsBodies, KinematicMovedBeforeACastThatMissesItsLayerIsPlacedAtTheStep) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {40, 1, 40}, test::kGround);
    SceneObject& post = box(w.scene(), "Post", {0, 1, 0}, {1, 2, 1}, test::kHorse);
    post.addComponent<RigidBody>()->setIsKinematic(true);
    // A moving body on the cast's layer, so that the cast does bring bodies up to date.
    SceneObject& board = box(w.scene(), "Board", {-10, 0.5f, 0}, {1, 1, 1}, test::kGround);
    board.addComponent<RigidBody>()->setIsKinematic(true);
    ticks(w, 2);
    post.transform().setPosition({5, 1, 0});
    // Gives the cast's own layer a pending move as well, so updating bodies for the cast has real
    // work to do while the post must stay pending.
    board.transform().setPosition({-12, 0.5f, 0});
    RaycastHit hit;
    // A cast that cannot meet the post leaves its move waiting for the step.
    ASSERT_TRUE(physics(w).raycast({5, 5, 0}, {0, -1, 0}, hit, 10.0f, 1 << test::kGround));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Floor");
    ticks(w, 1);
    ASSERT_TRUE(physics(w).raycast({5, 5, 0}, {0, -1, 0}, hit, 10.0f, 1 << test::kHorse));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Post");
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    // The post must also be gone from where it stood, not just found at its new place.
    EXPECT_FALSE(physics(w).raycast({0, 5, 0}, {0, -1, 0}, hit, 10.0f, 1 << test::kHorse));
}

// ---- determinism --------------------------------------------------------------------------------

std::vector<float> runRace(int steps) {
    test::EngineWorld w;
    Scene& s = w.scene();
    test::meshFloor(s, "Track", 40, 16, 0.0f, test::kGround);
    // The HookLog gives the trigger a listener; an overlap that no component can hear is not
    // tracked, and the run would then leave that work out.
    box(s, "Water", {0, 0.5f, 10}, {20, 1, 4}, 0, true).addComponent<HookLog>();
    std::vector<SceneObject*> movers;
    // The starts are staggered in height from 1 to 1.8, so landings fall on different steps, and
    // every second capsule is free to tumble.
    for (int i = 0; i < 9; ++i) {
        SceneObject& o = s.createObject("Horse" + std::to_string(i));
        o.transform().setPosition({-8.0f + 2.0f * i, 1.0f + 0.1f * i, 0});
        auto* c = o.addComponent<CapsuleCollider>();
        c->setCenter({0, 1, 0});
        auto* rb = o.addComponent<RigidBody>();
        rb->setFreezeRotation(i % 2 == 0);
        rb->setVelocity({0.3f * (i - 4), 0, 4.0f + 0.5f * i});
        movers.push_back(&o);
    }
    for (int k = 0; k < steps; ++k) {
        // A body added in the middle of the run checks that late arrivals are also handled in a
        // repeatable order.
        if (k == 100) ball(s, "Late", {0.5f, 3, 5}, 0.4f).getComponent<RigidBody>()->setVelocity({0, 0, 3});
        ticks(w, 1);
    }
    std::vector<float> out;
    for (SceneObject* o : movers) {
        glm::vec3 p = o->transform().position();
        glm::quat q = o->transform().rotation();
        // Seven floats per mover, 63 in all, so index 2 is the first mover's z.
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(PhysicsDeterminism, TwoIdenticalWorldsGiveBitIdenticalPositions) {
    std::vector<float> a = runRace(500);
    std::vector<float> b = runRace(500);
    // Must hold before the byte comparison, which reads a's length from both buffers.
    ASSERT_EQ(a.size(), b.size());
    // Compares bits, not values within a tolerance: even 0.0 against -0.0 would fail.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // Something actually moved.
    EXPECT_GT(a[2], 2.0f);
}

} // namespace
} // namespace hr
