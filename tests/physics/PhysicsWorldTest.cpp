// The physics world through the real engine: bodies, forces, contact hooks, casts, layers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "PhysicsKit.h"
#include "platform/Engine.h"

namespace hr {
namespace {

using test::ball;
using test::box;
using test::HookLog;
using test::kTick;
using test::ticks;

PhysicsWorld& physics(test::EngineWorld& w) {
    return w.scene().system<PhysicsWorld>();
}

// ---- bodies and forces --------------------------------------------------------------------------

TEST(PhysicsBodies, FallingBodyFollowsGravityThenRestsOnTheBox) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& b = ball(w.scene(), "Ball", {0, 5, 0});
    ticks(w, 20);
    // Semi-implicit Euler, one 0.02 s step per tick: v_n = -g n dt, y_n = y0 - g dt^2 n(n+1)/2.
    auto* rb = b.getComponent<RigidBody>();
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.4f, 1e-4f);
    // 210 is n(n+1)/2 for n = 20. The ball has dropped about 0.82 and is near y = 4.18, still
    // clear of the floor, so no contact disturbs the formula.
    EXPECT_NEAR(b.transform().position().y, 5.0f - 9.81f * kTick * kTick * 210.0f, 1e-4f);
    // The fall of 4.5 takes about 48 ticks in total, which leaves some 100 for settling. The
    // centre then rests one radius, 0.5, above the floor's top at y = 0.
    ticks(w, 130);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 0.05f);
}

// One row per mode. With mass 2 and a tick of 0.02 the expected speeds are 0.1 for Force, 5 for
// Impulse, 10 for VelocityChange and 0.2 for Acceleration; the last two leave mass out.
struct ForceCase {
    ForceMode mode;
    float expected; // velocity along x after one step, mass 2, push of 10
};

TEST(PhysicsBodies, ForceModesGiveTheirVelocityAfterOneStep) {
    const ForceCase cases[] = {
        {ForceMode::Force, 10.0f / 2.0f * kTick},
        {ForceMode::Impulse, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f},
        {ForceMode::Acceleration, 10.0f * kTick},
    };
    // A push may arrive before the body has ever been stepped or once it is part of the
    // simulation. Both have to give the same speed, so every mode runs both ways.
    for (bool beforeFirstStep : {true, false}) {
        for (const ForceCase& fc : cases) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(int(fc.mode)) +
                         (beforeFirstStep ? " added with the body" : " on a live body"));
            test::EngineWorld w;
            SceneObject& b = ball(w.scene(), "Ball", {0, 0, 0});
            auto* rb = b.getComponent<RigidBody>();
            rb->mass = 2.0f;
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
    // Each tick divides the speed by 1.04, so ten ticks leave about 6.756. Exponential decay would
    // leave about 6.703, and the tolerance of 1e-4 is tight enough to tell the two apart.
    EXPECT_NEAR(rb->velocity().x, 10.0f * std::pow(1.0f / (1.0f + 2.0f * kTick), 10.0f), 1e-4f);
}

TEST(PhysicsBodies, RigidBodyAddedToAStaticColliderAtRunTimeFalls) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& piece = box(w.scene(), "Piece", {0, 2, 0}, {1, 0.2f, 1});
    ticks(w, 10);
    // Without a body the box is static and must not have moved at all, hence the exact comparison.
    EXPECT_FLOAT_EQ(piece.transform().position().y, 2.0f);
    auto* rb = piece.addComponent<RigidBody>();
    ticks(w, 10);
    // Ten ticks of fall cover 9.81 * 0.0004 * 55, about 0.22, so the piece should be near 1.78 and
    // moving at about -1.96.
    EXPECT_LT(piece.transform().position().y, 1.9f);
    EXPECT_LT(rb->velocity().y, -1.0f);
    ticks(w, 100);
    // The piece is 0.2 thick, so its centre comes to rest 0.1 above the floor.
    EXPECT_NEAR(piece.transform().position().y, 0.1f, 0.03f);
}

TEST(PhysicsBodies, KinematicSwitchedAtRunTime) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject& piece = box(w.scene(), "Piece", {0, 2, 0}, {1, 0.2f, 1});
    auto* rb = piece.addComponent<RigidBody>();
    rb->isKinematic = true;
    ticks(w, 20);
    EXPECT_FLOAT_EQ(piece.transform().position().y, 2.0f);
    // The body has been stepped by now, so the switch goes through the setter and not through the
    // bare field that was enough before the first tick.
    rb->setIsKinematic(false);
    ticks(w, 10);
    EXPECT_LT(piece.transform().position().y, 1.9f);
    rb->setIsKinematic(true); // held where it is from the next step on
    ticks(w, 1);
    // Read after the tick that follows the switch. The height is compared exactly from here on, so
    // any leftover fall speed would show.
    float y = piece.transform().position().y;
    ticks(w, 10);
    EXPECT_FLOAT_EQ(piece.transform().position().y, y);
}

TEST(PhysicsBodies, KinematicBodyFollowsItsTransformAndPushes) {
    test::EngineWorld w;
    SceneObject& pusher = box(w.scene(), "Pusher", {-2, 0.5f, 0}, {1, 1, 1});
    auto* krb = pusher.addComponent<RigidBody>();
    krb->isKinematic = true;
    SceneObject& b = ball(w.scene(), "Ball", {0, 0.5f, 0});
    b.getComponent<RigidBody>()->useGravity = false;
    for (int i = 0; i < 50; ++i) {
        // The move comes before the tick so that every step sees one displacement of 0.04, which
        // over 0.02 s makes 2 m/s.
        pusher.transform().translate({2.0f * kTick, 0, 0});
        ticks(w, 1);
    }
    // Bullet derives the kinematic body's velocity from its moves: what a moving platform adds.
    EXPECT_NEAR(krb->velocity().x, 2.0f, 1e-3f);
    // Fifty moves of 0.04 bring the pusher from -2 to 0, with its front face at 0.5. The ball's
    // radius puts its centre near 1.0 or beyond, and the check below allows for a little
    // penetration.
    EXPECT_NEAR(pusher.transform().position().x, 0.0f, 1e-4f);
    EXPECT_GT(b.transform().position().x, 0.9f);
}

TEST(PhysicsBodies, FreezeRotationKeepsABodyShovedHighUpright) {
    test::EngineWorld w;
    box(w.scene(), "Floor", {0, -0.5f, 0}, {40, 1, 40});
    std::vector<SceneObject*> pushers;
    for (bool freeze : {false, true}) {
        // The two capsules stand 8 apart in z, each with its own board, so neither pair disturbs
        // the other and both see the same shove.
        float z = freeze ? 4.0f : -4.0f;
        SceneObject& o = w.scene().createObject(freeze ? "Frozen" : "Free");
        o.transform().setPosition({0, 0, z});
        // The centre is raised by 1 so that the object's origin, not the middle of the capsule,
        // sits at floor level.
        o.addComponent<CapsuleCollider>()->center = {0, 1, 0};
        o.addComponent<RigidBody>()->freezeRotation = freeze;
        // A kinematic board that sweeps through at shoulder height.
        SceneObject& p = box(w.scene(), "Board", {-2, 1.8f, z}, {1, 0.3f, 1});
        p.addComponent<RigidBody>()->isKinematic = true;
        pushers.push_back(&p);
    }
    // The boards travel 100 * 0.06 = 6, from x = -2 to x = 4, and so pass right through where the
    // capsules start. The hit lands well above the capsule's centre, which is what tips a body
    // that is free to turn.
    for (int i = 0; i < 100; ++i) {
        for (SceneObject* p : pushers)
            p->transform().translate({3.0f * kTick, 0, 0});
        ticks(w, 1);
    }
    // An up.y below 0.7 means a tilt of more than about 45 degrees. This is the control: it shows
    // that the shove is strong enough to topple a body without the freeze.
    EXPECT_LT(w.scene().find("Free")->transform().up().y, 0.7f);
    SceneObject* frozen = w.scene().find("Frozen");
    EXPECT_FLOAT_EQ(frozen->transform().up().y, 1.0f);
    EXPECT_GT(frozen->transform().position().x, 1.0f); // it was pushed, not left behind
}

// ---- contact hooks ------------------------------------------------------------------------------

// A ball passing through a trigger box that lies on the static floor.
struct TriggerPass {
    // The pointers below refer to objects in this world's scene, so they must not outlive it. A
    // test that destroys the zone must also stop using zone and zoneLog.
    test::EngineWorld w;
    SceneObject* zone;
    SceneObject* runner;
    HookLog* zoneLog;
    HookLog* runnerLog;
    explicit TriggerPass(bool kinematicRunner) {
        box(w.scene(), "Floor", {0, -0.5f, 0}, {40, 1, 40});
        zone = &box(w.scene(), "Zone", {0, 1, 0}, {2, 2, 2}, 0, true); // its bottom rests in the floor
        // The zone's bottom starts level with the floor's top at y = 0. Lowering it by 0.05 makes
        // a real overlap, so a report about the floor would show up in the log.
        zone->transform().translate({0, -0.05f, 0});
        zoneLog = zone->addComponent<HookLog>();
        runner = &ball(w.scene(), "Runner", {-5, 1, 0});
        runnerLog = runner->addComponent<HookLog>();
        auto* rb = runner->getComponent<RigidBody>();
        // With gravity off the runner keeps its height of 1 and a steady 5 m/s. It touches the
        // zone, which spans x = -1 to 1, while its centre is between about -1.5 and 1.5.
        rb->useGravity = false;
        rb->isKinematic = kinematicRunner;
        if (!kinematicRunner) rb->setVelocity({5, 0, 0});
        kinematic = kinematicRunner;
    }
    bool kinematic;
    // speed moves a kinematic runner only. A dynamic one carries its own velocity, so to turn it
    // round a test has to call setVelocity as well. At 5 m/s either kind covers 0.1 per tick.
    void run(int n, float speed = 5.0f) {
        for (int i = 0; i < n; ++i) {
            if (kinematic) runner->transform().translate({speed * kTick, 0, 0});
            ticks(w, 1);
        }
    }
};

TEST(PhysicsHooks, TriggerEnterAndExitOncePerPass) {
    for (bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic runner" : "dynamic runner");
        TriggerPass t(kinematic);
        t.run(150); // from x = -5 to x = +10
        // The whole list is compared, so a repeated enter while the runner is inside, or a swapped
        // order, fails as well. The zone and the runner each receive their own pair.
        EXPECT_EQ(t.zoneLog->lines, (std::vector<std::string>{"enter:Runner", "exit:Runner"}));
        EXPECT_EQ(t.runnerLog->lines, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
        // Back through: a second entry gives a second pair of hooks.
        if (!kinematic) t.runner->getComponent<RigidBody>()->setVelocity({-5, 0, 0});
        // Another 15 units back, from x = 10 to x = -5, crosses the whole zone again.
        t.run(150, -5.0f);
        EXPECT_EQ(t.zoneLog->count("enter:Runner"), 2);
        EXPECT_EQ(t.zoneLog->count("exit:Runner"), 2);
        // The zone lying in the floor never reported the floor.
        EXPECT_EQ(t.zoneLog->count("enter:Floor"), 0);
    }
}

TEST(PhysicsHooks, ExitsComeBeforeEntersOfTheSameStep) {
    test::EngineWorld w;
    // "B" gets the lower id, so id order alone would put its enter first.
    box(w.scene(), "B", {10, 0, 0}, {2, 2, 2}, 0, true);
    // A spans x = -1 to 1 and B spans 9 to 11. The runner starts at the centre of A, and no single
    // position could touch both.
    box(w.scene(), "A", {0, 0, 0}, {2, 2, 2}, 0, true);
    SceneObject& runner = ball(w.scene(), "Runner", {0, 0, 0});
    runner.getComponent<RigidBody>()->isKinematic = true;
    auto* log = runner.addComponent<HookLog>();
    // These ticks get "enter:A" logged before the jump, so that the jump's step has both an exit
    // and an enter to put in order.
    ticks(w, 2);
    runner.transform().setPosition({10, 0, 0}); // from inside A to inside B in one step
    ticks(w, 2);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"enter:A", "exit:A", "enter:B"}));
}

TEST(PhysicsHooks, CollisionEnterOncePerContactStart) {
    test::EngineWorld w;
    SceneObject& floor = box(w.scene(), "Floor", {0, -0.5f, 0}, {10, 1, 10});
    auto* floorLog = floor.addComponent<HookLog>();
    SceneObject& b = ball(w.scene(), "Ball", {0, 2, 0});
    auto* ballLog = b.addComponent<HookLog>();
    // The drop of 1.5 takes about 28 ticks. The ball then lies on the floor for the remaining 120
    // or so, during which the lasting contact must not be reported again.
    ticks(w, 150); // lands and rests
    ASSERT_EQ(ballLog->lines, (std::vector<std::string>{"hit:Floor"}));
    EXPECT_EQ(floorLog->lines, (std::vector<std::string>{"hit:Ball"}));
    // A reference into a vector that grows with the next hit. It may be used up to the second drop
    // below, but not after it, since growth can move the elements.
    const Collision& c = ballLog->collisions[0];
    EXPECT_EQ(c.collider, floor.getComponent<BoxCollider>());
    // The floor has a collider but no RigidBody, so the ball's record has none to name. The
    // floor's own record, checked further down, names the ball's body.
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_GT(c.contacts[0].normal.y, 0.99f); // from the floor toward the ball
    EXPECT_GT(c.relativeVelocity.y, 5.0f);    // the floor seen from a ball falling at ~6 m/s
    EXPECT_EQ(floorLog->collisions[0].rigidbody, b.getComponent<RigidBody>());

    // Lifting the ball ends the contact, so the second landing counts as a new start and brings
    // the total to two.
    b.transform().setPosition({0, 2, 0});
    ticks(w, 150);
    EXPECT_EQ(ballLog->count("hit:Floor"), 2);
}

// Switches off the zone's collider, or destroys the zone, from inside its own enter hook.
class ZoneBreaker : public Component {
public:
    // Chooses between the two ways of ending the overlap. It is read when the hook runs, so it can
    // still be set after the component has been added.
    bool destroy = false;
    int enters = 0;
    void onTriggerEnter(Collider&) override {
        ++enters;
        if (destroy)
            scene().destroy(sceneObject());
        else
            getComponent<BoxCollider>()->setEnabled(false);
    }
};

TEST(PhysicsHooks, SwitchingOffOrDestroyingInsideAHookEndsTheOverlapWithoutExit) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "collider disabled");
        TriggerPass t(false);
        auto* breaker = t.zone->addComponent<ZoneBreaker>();
        breaker->destroy = destroy;
        // Sixty ticks take the runner to about x = 1. It would touch the zone until 1.5, so a
        // missing exit here cannot be put down to timing.
        t.run(60); // enters at about x = -1.5 and would still be inside
        EXPECT_EQ(t.runnerLog->lines, (std::vector<std::string>{"enter:Zone"}));
        // The overlap must also leave the world's own bookkeeping. A pair left behind would still
        // refer to a collider that is disabled or gone.
        EXPECT_EQ(physics(t.w).trackedPairCount(), 0);
        // By about x = 11 the runner has passed the place where an ordinary exit would have been
        // sent, and the log must still hold the single enter.
        t.run(100);
        EXPECT_EQ(t.runnerLog->lines, (std::vector<std::string>{"enter:Zone"}));
        // Just the disabled collider can be brought back. In the other round the zone has been
        // destroyed and t.zone must not be touched.
        if (!destroy) {
            // Back on while the runner is past it, then the runner comes back through.
            t.zone->getComponent<BoxCollider>()->setEnabled(true);
            t.runner->getComponent<RigidBody>()->setVelocity({-5, 0, 0});
            // Ten units back from about x = 11 bring the runner to x = 1, past the zone's edge
            // contact at 1.5, so a second enter is due.
            t.run(100);
            EXPECT_EQ(t.runnerLog->count("enter:Zone"), 2);
        }
    }
}

TEST(PhysicsHooks, DeactivatingTheRunnerEndsItsOverlapsAndReactivatingEntersAgain) {
    TriggerPass t(false);
    // The runner stops at about x = 1, still overlapping the zone, so switching it off cuts a live
    // overlap short.
    t.run(60);
    ASSERT_EQ(t.zoneLog->lines, (std::vector<std::string>{"enter:Runner"}));
    t.runner->setActive(false);
    t.run(5);
    t.runner->setActive(true);
    t.run(5);
    // Two enters with no exit between them: deactivation drops the overlap silently, and the next
    // steps find it afresh.
    EXPECT_EQ(t.zoneLog->lines, (std::vector<std::string>{"enter:Runner", "enter:Runner"}));
}

// The hurdle break in small: a runner meets a trigger whose child piece gets a body in the hook.
class Breakable : public Component {
public:
    void onTriggerEnter(Collider&) override {
        // Takes the first child, so the piece must be parented to this object before the hook can
        // run.
        SceneObject& piece = transform().child(0)->sceneObject();
        auto* rb = piece.addComponent<RigidBody>();
        // The push reaches a body that was created one line earlier, in the middle of the hooks
        // and before its first step. It must be kept for that step and not lost.
        rb->addForce({0, 0, 4}, ForceMode::VelocityChange);
        piece.getComponent<BoxCollider>()->isTrigger = false;
        // With this collider off no later enter can run the hook again, which would add a second
        // body to the piece.
        getComponent<BoxCollider>()->setEnabled(false);
    }
};

TEST(PhysicsHooks, BodyAddedInsideAHookTakesItsPushAndLands) {
    TriggerPass t(false);
    t.zone->addComponent<Breakable>();
    // The piece spans y = 2.4 to 2.6, above the top of the runner at 1.5. The runner therefore
    // sets it off through the zone alone and does not knock it.
    SceneObject& piece = box(t.w.scene(), "Piece", {0, 2.5f, 0}, {1.5f, 0.2f, 0.2f}, 0, true);
    piece.transform().setParent(&t.zone->transform());
    auto* pieceLog = piece.addComponent<HookLog>();
    // The runner reaches the zone after about 35 ticks, which leaves more than 3 s for the piece
    // to fall and settle.
    t.run(200);
    glm::vec3 p = piece.transform().position();
    // The piece is 0.2 in both y and z, so its centre rests at 0.1 on any of its long faces, even
    // if it has rolled on landing.
    EXPECT_NEAR(p.y, 0.1f, 0.05f);
    // The fall of about 2.4 takes 0.7 s, and at 4 m/s that carries the piece nearly 3 along z
    // before it lands.
    EXPECT_GT(p.z, 1.0f); // pushed along +z
    // At least one hit and not exactly one, because a tumbling piece may leave the floor and touch
    // it again.
    EXPECT_GE(pieceLog->count("hit:Floor"), 1);
}

// ---- casts --------------------------------------------------------------------------------------

struct CastScene {
    test::EngineWorld w;
    SceneObject* floor;
    SceneObject* crate;
    CastScene() {
        floor = &box(w.scene(), "Floor", {0, -0.5f, 0}, {20, 1, 20}, test::kGround);
        // The mist shares the floor's layer and lies between the crate and the floor. A cast
        // masked to the ground layer thus has to pass it because it is a trigger; the mask alone
        // would let it count.
        box(w.scene(), "Mist", {0, 2, 0}, {4, 1, 4}, test::kGround, true);
        // The crate's top is at 3.5, on layer 0, so it is the first solid thing below y = 10
        // unless the mask leaves layer 0 out.
        crate = &box(w.scene(), "Crate", {0, 3, 0}, {1, 1, 1}, 0);
    }
};

TEST(PhysicsCasts, RaysAndSpheresSkipTriggersAndLayersOutsideTheMask) {
    CastScene s;
    int ground = 1 << test::kGround;
    struct Case {
        bool sphere;
        int mask;
        const char* hitName;
        float distance;
    };
    // Distances are what the origin travels: the ray meets the crate after 6.5, while the sphere's
    // centre stops 0.5 sooner, at 6.0. The mask ~(ground | 1) drops the layers of both solid
    // objects, so nothing is left to hit.
    const Case cases[] = {
        {false, PhysicsWorld::kAllLayers, "Crate", 10.0f - 3.5f},
        {false, ground, "Floor", 10.0f},
        {false, ~(ground | 1), nullptr, 0},
        {true, PhysicsWorld::kAllLayers, "Crate", 10.0f - 3.5f - 0.5f},
        {true, ground, "Floor", 10.0f - 0.5f},
        {true, ~(ground | 1), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sphere ? "sphere" : "ray") + " mask " + std::to_string(c.mask));
        RaycastHit hit;
        // A stale value put there on purpose: a miss has to clear the hit, not leave it as it was.
        hit.distance = 123.0f;
        glm::vec3 origin(0, 10, 0);
        // The direction has length 2, yet the expected distances are in world units. This holds
        // only if the cast normalises the direction first.
        bool got = c.sphere ? Physics::sphereCast(s.w.scene(), origin, 0.5f, {0, -2, 0}, hit, 50.0f, c.mask)
                            : Physics::raycast(s.w.scene(), origin, {0, -2, 0}, hit, 50.0f, c.mask);
        if (!c.hitName) {
            EXPECT_FALSE(got);
            EXPECT_EQ(hit.collider, nullptr);
            EXPECT_EQ(hit.distance, 0.0f);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(hit.collider->sceneObject().name(), c.hitName);
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
        // The hit point lies on the surface, one radius beyond the stopped centre. For the sphere
        // on the crate that is 10 - 6.0 - 0.5 = 3.5, the same as for the ray.
        EXPECT_NEAR(hit.point.y, origin.y - c.distance - (c.sphere ? 0.5f : 0.0f), 2e-3f);
    }
}

TEST(PhysicsCasts, UnlimitedRayIsPreciseAndMaxDistanceCuts) {
    CastScene s;
    RaycastHit hit;
    // At x = z = 5 the ray is clear of the mist and the crate. A distance worked out as a fraction
    // of an enormous ray length would lose the digits that the tolerance of 1e-5 asks for.
    ASSERT_TRUE(Physics::raycast(s.w.scene(), {5, 0.0123f, 5}, {0, -1, 0}, hit, PhysicsWorld::kInfinity));
    EXPECT_NEAR(hit.distance, 0.0123f, 1e-5f);
    // The floor is exactly 1 below the origin, so limits of 0.99 and 1.01 bracket it from both
    // sides.
    EXPECT_FALSE(Physics::raycast(s.w.scene(), {5, 1, 5}, {0, -1, 0}, hit, 0.99f));
    EXPECT_TRUE(Physics::raycast(s.w.scene(), {5, 1, 5}, {0, -1, 0}, hit, 1.01f));
}

TEST(PhysicsCasts, CastsSeeAStaticColliderMovedByCode) {
    CastScene s;
    ticks(s.w, 1);
    // No tick follows the move, so the cast itself has to pick up the new place; waiting for the
    // next step would be too late.
    s.crate->transform().setPosition({6, 3, 6});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(s.w.scene(), {6, 10, 6}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Crate");
    // The old place must be empty as well. The ray now passes the mist, a trigger, and reaches the
    // floor.
    EXPECT_TRUE(Physics::raycast(s.w.scene(), {0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Floor");
}

// Static colliders are not polled every step: their transform tells the world when it moves
// (also through a parent), and setters tell it when their fields change. Each change below comes
// after steps, when the world has long built the collider.
TEST(PhysicsCasts, StaticCollidersAreLookedAtAgainWhenMovedOrChanged) {
    test::EngineWorld w;
    Scene& sc = w.scene();
    SceneObject& ground = test::meshFloor(sc, "Ground", 10, 4, 0.0f, test::kGround);
    SceneObject& holder = sc.createObject("Holder");
    SceneObject& crate = box(sc, "Crate", {0, 0, 0}, {1, 1, 1});
    // With false the crate keeps its local position of zero, so it sits exactly where the holder
    // is: centre at y = 0.5, top at 1.
    crate.transform().setParent(&holder.transform(), false);
    holder.transform().setPosition({5, 0.5f, 5});
    ticks(w, 3);
    RaycastHit hit;
    // Gives the height of the crate's top below the point, or -1 if the ray meets nothing or
    // something else. The cast starts 10 above the point, so the result is a world height only for
    // points with y = 0. The mask admits layer 0 alone, which keeps the ground mesh out.
    auto topOfCrate = [&](glm::vec3 at) {
        bool got = Physics::raycast(sc, at + glm::vec3(0, 10, 0), {0, -1, 0}, hit, 20.0f, 1 << 0);
        return got && hit.collider->sceneObject().name() == "Crate" ? 10.0f - hit.distance : -1.0f;
    };
    ASSERT_NEAR(topOfCrate({5, 0, 5}), 1.0f, 1e-4f);

    // The parent moves: the crate goes with it.
    holder.transform().setPosition({-5, 0.5f, -5});
    ticks(w, 1);
    EXPECT_LT(topOfCrate({5, 0, 5}), 0.0f);
    EXPECT_NEAR(topOfCrate({-5, 0, -5}), 1.0f, 1e-4f);

    // Bigger, once told.
    crate.getComponent<BoxCollider>()->size = {1, 3, 1};
    // The line above writes the bare field, which tells the world nothing. This call is what gets
    // the static collider rebuilt.
    crate.getComponent<BoxCollider>()->fieldsChanged();
    ticks(w, 1);
    // The box is 3 high around a centre at 0.5, so its top is at 0.5 + 1.5 = 2.
    EXPECT_NEAR(topOfCrate({-5, 0, -5}), 2.0f, 1e-4f);

    // Another layer, then a trigger: the cast on layer 0 no longer meets it.
    crate.setLayer(test::kGround);
    EXPECT_LT(topOfCrate({-5, 0, -5}), 0.0f) << "a cast right after the change sees it";
    crate.setLayer(0);
    EXPECT_NEAR(topOfCrate({-5, 0, -5}), 2.0f, 1e-4f);
    crate.getComponent<BoxCollider>()->setIsTrigger(true);
    ticks(w, 1);
    EXPECT_LT(topOfCrate({-5, 0, -5}), 0.0f);

    // The track mesh raised by code: the ground probe's own sweep follows it.
    ground.transform().setPosition({0, 0.4f, 0});
    // Cast straight after the move, with no tick between. The mesh is flat at 0.4, so the sphere's
    // centre travels 2 - 0.4 - 0.5 = 1.1.
    ASSERT_TRUE(Physics::sphereCast(sc, {1, 2, 1}, 0.5f, {0, -1, 0}, hit, 5.0f, 1 << test::kGround));
    EXPECT_NEAR(hit.point.y, 0.4f, 1e-4f);
    EXPECT_NEAR(hit.distance, 2.0f - 0.4f - 0.5f, 1e-4f);
}

// A probe sphere that already touches or sinks a little into the ground must still find it, with
// the ground's own normal, whether the ground is a box or track triangles.
TEST(PhysicsCasts, SphereRestingOnGroundReportsItAtDistanceZeroWithItsNormal) {
    for (bool mesh : {false, true}) {
        SCOPED_TRACE(mesh ? "mesh ground" : "box ground");
        test::EngineWorld w;
        if (mesh)
            test::meshFloor(w.scene(), "Ground", 10, 8, 0.0f, test::kGround);
        else
            box(w.scene(), "Ground", {0, -0.5f, 0}, {20, 1, 20}, test::kGround);
        // A low ceiling the backed-off start of the sweep overlaps: it must not count.
        box(w.scene(), "Ceiling", {0, 1.3f, 0}, {20, 0.2f, 20}, test::kGround);
        int mask = 1 << test::kGround;
        struct Case {
            float height; // of the sphere's centre, radius 0.5
            float distance;
        };
        // The sphere's bottom is at 0.1, 0, -0.02 and -0.2 in turn. A gap gives its true size,
        // while touching or sunken starts give 0 and not a negative distance.
        for (Case c : {Case{0.6f, 0.1f}, Case{0.5f, 0.0f}, Case{0.48f, 0.0f}, Case{0.3f, 0.0f}}) {
            SCOPED_TRACE("centre at " + std::to_string(c.height));
            RaycastHit hit;
            // Mesh cells are 2.5 wide, and 1.3 + 0.7 = 2.0 falls short of the cell's diagonal at
            // 2.5. The point below the sphere therefore lies inside one triangle, and the normal
            // is that of its face and not of an edge.
            ASSERT_TRUE(
                Physics::sphereCast(w.scene(), {1.3f, c.height, 0.7f}, 0.5f, {0, -1, 0}, hit, 0.2f, mask));
            EXPECT_EQ(hit.collider->sceneObject().name(), "Ground");
            EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
            EXPECT_GT(hit.normal.y, 0.9999f);
            EXPECT_NEAR(hit.point.y, 0.0f, 2e-3f);
        }
        // Buried deeper than its radius: the ground is not reported.
        RaycastHit hit;
        // With its centre at -0.6 the sphere's top is at -0.1, wholly under the surface. The limit
        // applies to the box as well, although the sphere is then inside it.
        EXPECT_FALSE(Physics::sphereCast(w.scene(), {0, -0.6f, 0}, 0.5f, {0, -1, 0}, hit, 0.2f, mask));
    }
}

// World scale and the collider's centre shape what rays meet: each case casts down onto the top
// (or along -x onto the side) of one collider.
TEST(PhysicsCasts, ShapesTakeTheObjectsWorldScaleAndCentre) {
    struct Case {
        const char* what;
        std::function<void(SceneObject&)> add;
        glm::vec3 scale;
        glm::vec3 origin, dir;
        float distance;
    };
    const Case cases[] = {
        {"box",
         [](SceneObject& o) {
             o.addComponent<BoxCollider>()->size = {1, 1, 1};
         },
         {1, 3, 1},
         {0, 10, 0},
         {0, -1, 0},
         10 - 1.5f},
        {"box with centre",
         [](SceneObject& o) {
             auto* c = o.addComponent<BoxCollider>();
             // The centre is scaled along with the size: it moves to y = 2, the half height
             // becomes 1, and the top is at 3.
             c->center = {0, 1, 0};
         },
         {1, 2, 1},
         {0, 10, 0},
         {0, -1, 0},
         10 - 3.0f},
        {"sphere",
         [](SceneObject& o) { o.addComponent<SphereCollider>()->radius = 0.5f; },
         {2, 2, 2},
         {0, 10, 0},
         {0, -1, 0},
         9.0f},
        {"upright capsule",
         [](SceneObject& o) {
             auto* c = o.addComponent<CapsuleCollider>();
             c->radius = 0.25f;
             // The height runs along the axis scaled by 2, so the capsule is 6 long and its top is
             // at 3. The distance is therefore 7.
             c->height = 3.0f;
         },
         {1, 2, 1},
         {0, 10, 0},
         {0, -1, 0},
         10 - 3.0f},
        {"capsule along x",
         [](SceneObject& o) {
             auto* c = o.addComponent<CapsuleCollider>();
             c->radius = 0.25f;
             c->height = 3.0f;
             // Direction 0 lays the capsule along x. Its end is then at 1.5, half of the full
             // height, which shows that height includes the round caps.
             c->direction = 0;
         },
         {1, 1, 1},
         {10, 0, 0},
         {-1, 0, 0},
         10 - 1.5f},
        {"mesh",
         [](SceneObject& o) {
             // The vertices at y = 1 are scaled to y = 4. This triangle winds the other way from
             // those of meshFloor, with its normal down, and a ray from above must still meet it.
             o.addComponent<MeshCollider>()->setMesh({{-1, 1, -1}, {1, 1, -1}, {0, 1, 1}}, {0, 1, 2});
         },
         {1, 4, 1},
         {0, 10, 0},
         {0, -1, 0},
         6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineWorld w;
        SceneObject& parent = w.scene().createObject("Parent");
        // The scale sits on the parent while the shape's own local scale stays at 1, so a collider
        // that looked at its own object alone would come out unscaled.
        parent.transform().setLocalScale(c.scale);
        SceneObject& o = w.scene().createObject("Shape", &parent.transform());
        c.add(o);
        RaycastHit hit;
        ASSERT_TRUE(Physics::raycast(w.scene(), c.origin, c.dir, hit));
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
    }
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
    // The pair is set in one order and read back in the other below, since the matrix has to be
    // symmetric. Horse against horse must stay on.
    p.setLayerCollision(test::kHorse, test::kGround, false);
    EXPECT_FALSE(p.layerCollision(test::kGround, test::kHorse));
    EXPECT_TRUE(p.layerCollision(test::kHorse, test::kHorse));
    // A body that has come to rest may be asleep, and it would then stay hanging in place although
    // the floor no longer holds it.
    b.getComponent<RigidBody>()->wakeUp();
    ticks(w, 50);
    // One second of free fall covers about 5, so -2 is well past any slow sinking through the
    // floor.
    EXPECT_LT(b.transform().position().y, -2.0f);
    EXPECT_EQ(log->count("hit:Floor"), 1);

    // A layer change moves an object out of the switched-off pair.
    b.transform().setPosition({0, 1, 0});
    // The ball has been falling for a second, and moving it does not stop it; without this it
    // would hit the floor at speed. The matrix stays switched off, so the new layer alone makes it
    // land.
    b.getComponent<RigidBody>()->setVelocity({0, 0, 0});
    b.setLayer(0);
    ticks(w, 50);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
}

// ---- determinism --------------------------------------------------------------------------------

std::vector<float> runRace(int steps) {
    test::EngineWorld w;
    Scene& s = w.scene();
    test::meshFloor(s, "Track", 40, 16, 0.0f, test::kGround);
    // The trigger lies across z = 8 to 12, in the path of the movers, so overlap tracking and its
    // hooks take part in the comparison too.
    box(s, "Water", {0, 0.5f, 10}, {20, 1, 4}, 0, true).addComponent<HookLog>();
    std::vector<SceneObject*> movers;
    for (int i = 0; i < 9; ++i) {
        SceneObject& o = s.createObject("Horse" + std::to_string(i));
        o.transform().setPosition({-8.0f + 2.0f * i, 1.0f + 0.1f * i, 0});
        auto* c = o.addComponent<CapsuleCollider>();
        c->center = {0, 1, 0};
        auto* rb = o.addComponent<RigidBody>();
        // Bodies with even numbers stay upright and the others may tumble, so both kinds of motion
        // are compared.
        rb->freezeRotation = i % 2 == 0;
        rb->setVelocity({0.3f * (i - 4), 0, 4.0f + 0.5f * i});
        movers.push_back(&o);
    }
    for (int k = 0; k < steps; ++k) {
        // Adds a body in the middle of the run, so that creation in a live world is covered as
        // well. A run of 100 steps or fewer leaves it out.
        if (k == 100) ball(s, "Late", {0.5f, 3, 5}, 0.4f).getComponent<RigidBody>()->setVelocity({0, 0, 3});
        ticks(w, 1);
    }
    std::vector<float> out;
    for (SceneObject* o : movers) {
        glm::vec3 p = o->transform().position();
        glm::quat q = o->transform().rotation();
        // Seven floats per mover, position first, so index 2 of the result is the z of the first
        // one, which starts at 0.
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(PhysicsDeterminism, TwoIdenticalWorldsGiveBitIdenticalPositions) {
    std::vector<float> a = runRace(500);
    std::vector<float> b = runRace(500);
    // Has to stop the test on failure: memcmp below reads a.size() floats from both buffers.
    ASSERT_EQ(a.size(), b.size());
    // Compares bits and not values, with no tolerance, so even 0.0 against -0.0 would count as a
    // difference.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // Something actually moved.
    EXPECT_GT(a[2], 2.0f);
}

} // namespace
} // namespace hr
