// Contact hooks through the real engine: trigger and collision enters and exits, and what a hook
// may change while the world delivers them.
#include <gtest/gtest.h>

#include "PhysicsKit.h"
#include "platform/Engine.h"

namespace hr {
namespace {

using namespace test;

// ---- contact hooks ------------------------------------------------------------------------------

// A ball passing through a trigger box that lies on the static floor.
struct TriggerPass {
    test::EngineWorld w;
    SceneObject* zone;
    SceneObject* runner;
    HookLog* zoneLog;
    HookLog* runnerLog;
    explicit TriggerPass(bool kinematicRunner) {
        box(w.scene(), "Floor", {0, -0.5f, 0}, {40, 1, 40});
        zone = &box(w.scene(), "Zone", {0, 1, 0}, {2, 2, 2}, 0, true); // its bottom rests in the floor
        zone->transform().translate({0, -0.05f, 0});
        zoneLog = zone->addComponent<HookLog>();
        runner = &ball(w.scene(), "Runner", {-5, 1, 0});
        runnerLog = runner->addComponent<HookLog>();
        auto* rb = runner->getComponent<RigidBody>();
        rb->useGravity = false;
        rb->setIsKinematic(kinematicRunner);
        if (!kinematicRunner) rb->setVelocity({5, 0, 0});
        kinematic = kinematicRunner;
    }
    bool kinematic;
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
        EXPECT_EQ(t.zoneLog->lines, (std::vector<std::string>{"enter:Runner", "exit:Runner"}));
        EXPECT_EQ(t.runnerLog->lines, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
        // Back through: a second entry gives a second pair of hooks.
        if (!kinematic) t.runner->getComponent<RigidBody>()->setVelocity({-5, 0, 0});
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
    box(w.scene(), "A", {0, 0, 0}, {2, 2, 2}, 0, true);
    SceneObject& runner = ball(w.scene(), "Runner", {0, 0, 0});
    runner.getComponent<RigidBody>()->setIsKinematic(true);
    auto* log = runner.addComponent<HookLog>();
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
    ticks(w, 150); // lands and rests
    ASSERT_EQ(ballLog->lines, (std::vector<std::string>{"hit:Floor"}));
    EXPECT_EQ(floorLog->lines, (std::vector<std::string>{"hit:Ball"}));
    const Collision& c = ballLog->collisions[0];
    EXPECT_EQ(c.collider, floor.getComponent<BoxCollider>());
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_GT(c.contacts[0].normal.y, 0.99f); // from the floor toward the ball
    EXPECT_GT(c.relativeVelocity.y, 5.0f);    // the floor seen from a ball falling at ~6 m/s
    EXPECT_EQ(floorLog->collisions[0].rigidbody, b.getComponent<RigidBody>());

    b.transform().setPosition({0, 2, 0});
    ticks(w, 150);
    EXPECT_EQ(ballLog->count("hit:Floor"), 2);
}

TEST(PhysicsHooks, CollisionWithAMovingKinematicBodyReportsItsVelocityGoingIn) {
    test::EngineWorld w;
    SceneObject& pusher = box(w.scene(), "Pusher", {-3, 0.5f, 0}, {1, 1, 1});
    pusher.addComponent<RigidBody>()->setIsKinematic(true);
    SceneObject& b = ball(w.scene(), "Ball", {0, 0.5f, 0});
    b.getComponent<RigidBody>()->useGravity = false;
    auto* log = b.addComponent<HookLog>();
    for (int i = 0; i < 60 && log->collisions.empty(); ++i) {
        pusher.transform().translate({3.0f * kTick, 0, 0});
        ticks(w, 1);
    }
    ASSERT_EQ(log->lines, (std::vector<std::string>{"hit:Pusher"}));
    // The pusher seen from the ball at rest: its velocity over the step before the contact.
    EXPECT_NEAR(log->collisions[0].relativeVelocity.x, 3.0f, 1e-3f);
    EXPECT_NEAR(log->collisions[0].relativeVelocity.y, 0.0f, 1e-3f);
}

// A hurdle's trigger box around its own kinematic posts: nothing on either side has a trigger hook,
// so the overlap is not worked out at all, until a component that can hear it arrives.
TEST(PhysicsHooks, AnOverlapNobodyCanHearIsWorkedOutOnlyOnceSomebodyCan) {
    test::EngineWorld w;
    box(w.scene(), "Zone", {0, 1, 0}, {6, 2, 2}, 0, true);
    SceneObject& post = box(w.scene(), "Post", {2, 1, 0}, {0.3f, 1.5f, 0.3f});
    post.addComponent<RigidBody>()->setIsKinematic(true);
    ticks(w, 3);
    EXPECT_EQ(physics(w).trackedPairCount(), 0);

    auto* log = post.addComponent<HookLog>();
    ticks(w, 1);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"enter:Zone"}));
    EXPECT_EQ(physics(w).trackedPairCount(), 1);

    // Gone again: the points found while it listened are not read as a lasting overlap.
    w.scene().destroy(*log);
    ticks(w, 2);
    EXPECT_EQ(physics(w).trackedPairCount(), 0);
    auto* again = post.addComponent<HookLog>();
    ticks(w, 1);
    EXPECT_EQ(again->lines, (std::vector<std::string>{"enter:Zone"}));
}

// A sensor that only meets one layer, as the horse's fight zone only meets rivals: what is on other
// layers never reaches its hooks, and changing the list at run time applies from the next step.
TEST(PhysicsHooks, ContactLayersLimitWhatAColliderMeets) {
    test::EngineWorld w;
    const int rival = Layers::nameToLayer("Rival");
    SceneObject& zone = box(w.scene(), "Zone", {0, 0, 0}, {4, 4, 4}, 0, true);
    auto* log = zone.addComponent<HookLog>();
    auto* zoneCollider = zone.getComponent<BoxCollider>();
    zoneCollider->setContactLayers(LayerMask{1u << rival});
    for (auto [name, layer] : {std::pair{"OnRival", rival}, std::pair{"OnDefault", 0}}) {
        SceneObject& b = ball(w.scene(), name, {0, 0, 0}, 0.5f, layer);
        b.getComponent<RigidBody>()->setIsKinematic(true);
    }
    ticks(w, 2);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"enter:OnRival"}));

    zoneCollider->setContactLayers(LayerMask{});
    ticks(w, 2);
    EXPECT_EQ(log->count("enter:OnDefault"), 1);
}

// Switches off the zone's collider, or destroys the zone, from inside its own enter hook.
class ZoneBreaker : public Component {
public:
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
        t.run(60); // enters at about x = -1.5 and would still be inside
        EXPECT_EQ(t.runnerLog->lines, (std::vector<std::string>{"enter:Zone"}));
        EXPECT_EQ(physics(t.w).trackedPairCount(), 0);
        t.run(100);
        EXPECT_EQ(t.runnerLog->lines, (std::vector<std::string>{"enter:Zone"}));
        if (!destroy) {
            // Back on while the runner is past it, then the runner comes back through.
            t.zone->getComponent<BoxCollider>()->setEnabled(true);
            t.runner->getComponent<RigidBody>()->setVelocity({-5, 0, 0});
            t.run(100);
            EXPECT_EQ(t.runnerLog->count("enter:Zone"), 2);
        }
    }
}

TEST(PhysicsHooks, DeactivatingTheRunnerEndsItsOverlapsAndReactivatingEntersAgain) {
    TriggerPass t(false);
    t.run(60);
    ASSERT_EQ(t.zoneLog->lines, (std::vector<std::string>{"enter:Runner"}));
    t.runner->setActive(false);
    t.run(5);
    t.runner->setActive(true);
    t.run(5);
    EXPECT_EQ(t.zoneLog->lines, (std::vector<std::string>{"enter:Runner", "enter:Runner"}));
}

// The hurdle break in small: a runner meets a trigger whose child piece gets a body in the hook.
class Breakable : public Component {
public:
    void onTriggerEnter(Collider&) override {
        SceneObject& piece = transform().child(0)->sceneObject();
        auto* rb = piece.addComponent<RigidBody>();
        rb->addForce({0, 0, 4}, ForceMode::VelocityChange);
        piece.getComponent<BoxCollider>()->setIsTrigger(false);
        getComponent<BoxCollider>()->setEnabled(false);
    }
};

TEST(PhysicsHooks, BodyAddedInsideAHookTakesItsPushAndLands) {
    TriggerPass t(false);
    t.zone->addComponent<Breakable>();
    SceneObject& piece = box(t.w.scene(), "Piece", {0, 2.5f, 0}, {1.5f, 0.2f, 0.2f}, 0, true);
    piece.transform().setParent(&t.zone->transform());
    auto* pieceLog = piece.addComponent<HookLog>();
    t.run(200);
    glm::vec3 p = piece.transform().position();
    EXPECT_NEAR(p.y, 0.1f, 0.05f);
    EXPECT_GT(p.z, 1.0f); // pushed along +z
    EXPECT_GE(pieceLog->count("hit:Floor"), 1);
}

} // namespace
} // namespace hr
