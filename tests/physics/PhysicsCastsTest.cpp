// Ray and sphere casts through the real engine: masks, triggers, moved and scaled colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PhysicsKit.h"
#include "platform/CapsuleMover.h"
#include "platform/Engine.h"
#include "platform/Registry.h"

namespace hr {
namespace {

using namespace test;

// ---- casts --------------------------------------------------------------------------------------

struct CastScene {
    test::EngineWorld w;
    SceneObject* floor;
    SceneObject* crate;
    CastScene() {
        floor = &box(w.scene(), "Floor", {0, -0.5f, 0}, {20, 1, 20}, test::kGround);
        box(w.scene(), "Mist", {0, 2, 0}, {4, 1, 4}, test::kGround, true);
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
        hit.distance = 123.0f;
        glm::vec3 origin(0, 10, 0);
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
        EXPECT_NEAR(hit.point.y, origin.y - c.distance - (c.sphere ? 0.5f : 0.0f), 2e-3f);
    }
}

TEST(PhysicsCasts, UnlimitedRayIsPreciseAndMaxDistanceCuts) {
    CastScene s;
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(s.w.scene(), {5, 0.0123f, 5}, {0, -1, 0}, hit, PhysicsWorld::kInfinity));
    EXPECT_NEAR(hit.distance, 0.0123f, 1e-5f);
    EXPECT_FALSE(Physics::raycast(s.w.scene(), {5, 1, 5}, {0, -1, 0}, hit, 0.99f));
    EXPECT_TRUE(Physics::raycast(s.w.scene(), {5, 1, 5}, {0, -1, 0}, hit, 1.01f));
}

TEST(PhysicsCasts, CastsSeeAStaticColliderMovedByCode) {
    CastScene s;
    ticks(s.w, 1);
    s.crate->transform().setPosition({6, 3, 6});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(s.w.scene(), {6, 10, 6}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sceneObject().name(), "Crate");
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
    crate.transform().setParent(&holder.transform(), false);
    holder.transform().setPosition({5, 0.5f, 5});
    ticks(w, 3);
    RaycastHit hit;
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

    // Bigger: the setter tells the world.
    crate.getComponent<BoxCollider>()->setSize({1, 3, 1});
    ticks(w, 1);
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
    ASSERT_TRUE(Physics::sphereCast(sc, {1, 2, 1}, 0.5f, {0, -1, 0}, hit, 5.0f, 1 << test::kGround));
    EXPECT_NEAR(hit.point.y, 0.4f, 1e-4f);
    EXPECT_NEAR(hit.distance, 2.0f - 0.4f - 0.5f, 1e-4f);
}

// Colliders that move with a body (or by themselves) are not looked at every step either: a
// setter, a field set through the registry, or a new scale says they changed. Each case builds
// a kinematic post at the origin, lets the world build it, changes it, and measures its top
// under a ray at `probe` (-1: missed).
TEST(PhysicsCasts, CollidersOnABodyAreRebuiltWhenTheirFieldsOrScaleChange) {
    using Edit = std::function<void(SceneObject&)>;
    auto setField = [](const char* type, const char* field, Json value) {
        return [=](SceneObject& o) {
            Collider* c = o.getComponent<Collider>();
            LoadContext ctx("test", nullptr, nullptr);
            o.scene().engine().registry().find(type)->field(field)->read(*c, value, ctx);
        };
    };
    struct Case {
        const char* what;
        Edit make, change;
        glm::vec3 probe;
        float before, after;
    };
    const Case cases[] = {
        {"box size",
         [](SceneObject& o) { o.addComponent<BoxCollider>(); },
         [](SceneObject& o) {
             o.getComponent<BoxCollider>()->setSize({1, 3, 1});
         },
         {0, 0, 0},
         0.5f,
         1.5f},
        {"box centre",
         [](SceneObject& o) { o.addComponent<BoxCollider>(); },
         [](SceneObject& o) {
             o.getComponent<BoxCollider>()->setCenter({0, 1, 0});
         },
         {0, 0, 0},
         0.5f,
         1.5f},
        {"box turned trigger",
         [](SceneObject& o) { o.addComponent<BoxCollider>(); },
         [](SceneObject& o) { o.getComponent<BoxCollider>()->setIsTrigger(true); },
         {0, 0, 0},
         0.5f,
         -1.0f},
        {"sphere radius",
         [](SceneObject& o) { o.addComponent<SphereCollider>(); },
         [](SceneObject& o) { o.getComponent<SphereCollider>()->setRadius(1.0f); },
         {0, 0, 0},
         0.5f,
         1.0f},
        {"capsule height",
         [](SceneObject& o) { o.addComponent<CapsuleCollider>(); },
         [](SceneObject& o) { o.getComponent<CapsuleCollider>()->setHeight(4.0f); },
         {0, 0, 0},
         1.0f,
         2.0f},
        {"capsule radius",
         [](SceneObject& o) { o.addComponent<CapsuleCollider>(); },
         [](SceneObject& o) { o.getComponent<CapsuleCollider>()->setRadius(0.9f); },
         {0.7f, 0, 0},
         -1.0f,
         0.1f + std::sqrt(0.9f * 0.9f - 0.7f * 0.7f)}, // the top cap's sphere sits at y 0.1
        {"capsule direction",
         [](SceneObject& o) { o.addComponent<CapsuleCollider>(); },
         [](SceneObject& o) { o.getComponent<CapsuleCollider>()->setDirection(0); },
         {0, 0, 0},
         1.0f,
         0.5f},
        {"mover height",
         [](SceneObject& o) {
             o.addComponent<CapsuleMover>(); // centre (0, 1, 0), height 2
         },
         [](SceneObject& o) { o.getComponent<CapsuleMover>()->setHeight(4.0f); },
         {0, 0, 0},
         2.0f,
         3.0f},
        {"box size through the registry",
         [](SceneObject& o) { o.addComponent<BoxCollider>(); },
         setField("BoxCollider", "size", Json::array({1, 3, 1})),
         {0, 0, 0},
         0.5f,
         1.5f},
        {"trigger flag through the registry",
         [](SceneObject& o) { o.addComponent<SphereCollider>(); },
         setField("SphereCollider", "isTrigger", true),
         {0, 0, 0},
         0.5f,
         -1.0f},
        {"capsule height through the registry",
         [](SceneObject& o) { o.addComponent<CapsuleCollider>(); },
         setField("CapsuleCollider", "height", 4.0),
         {0, 0, 0},
         1.0f,
         2.0f},
        {"object scaled",
         [](SceneObject& o) { o.addComponent<BoxCollider>(); },
         [](SceneObject& o) {
             o.transform().setLocalScale({1, 3, 1});
         },
         {0, 0, 0},
         0.5f,
         1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineWorld w;
        Scene& sc = w.scene();
        SceneObject& post = sc.createObject("Post");
        c.make(post);
        if (!post.getComponent<CapsuleMover>()) post.addComponent<RigidBody>()->setIsKinematic(true);
        ticks(w, 2);
        auto topAt = [&](glm::vec3 at) {
            RaycastHit hit;
            bool got = Physics::raycast(sc, at + glm::vec3(0, 10, 0), {0, -1, 0}, hit, 20.0f);
            return got ? 10.0f - hit.distance : -1.0f;
        };
        EXPECT_NEAR(topAt(c.probe), c.before, 1e-3f);
        c.change(post);
        ticks(w, 1);
        EXPECT_NEAR(topAt(c.probe), c.after, 1e-3f);
    }
}

// A cast brings up to date only the solid objects on its layers; whatever else moved since the
// last step (the rivals, for the horse's ground probe) waits for the step, or for a cast that
// meets it. Each case moves a body or a static collider by code after the world has built it,
// casts on the Ground layer only, then looks for the moved one on its own layer.
TEST(PhysicsCasts, ACastOnOtherLayersLeavesMovesForTheStepAndForCastsThatMeetThem) {
    enum Kind { Kinematic, Dynamic, Static };
    struct Case {
        const char* what;
        Kind kind;
        bool stepBetween; // a physics step between the Ground cast and the look
    };
    // A kinematic body moved by code is met by casts only after a step (its bounds in the
    // broadphase move with the step), so it is looked for after one.
    const Case cases[] = {
        {"kinematic body, after a step", Kinematic, true}, {"dynamic body, next cast", Dynamic, false},
        {"dynamic body, after a step", Dynamic, true},     {"static collider, next cast", Static, false},
        {"static collider, after a step", Static, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineWorld w;
        Scene& sc = w.scene();
        test::meshFloor(sc, "Track", 20, 8, 0.0f, test::kGround);
        SceneObject& mover = box(sc, "Mover", {-5, 1, -5}, {1, 1, 1}, 0);
        if (c.kind != Static) {
            auto* rb = mover.addComponent<RigidBody>();
            rb->setIsKinematic(c.kind == Kinematic);
            rb->useGravity = false;
        }
        // On the probe's layer and moved as well: the Ground cast must see its new place at once.
        SceneObject& platform = box(sc, "Platform", {8, 0.5f, 8}, {2, 1, 2}, test::kGround);
        platform.addComponent<RigidBody>()->useGravity = false;
        ticks(w, 2);

        mover.transform().setPosition({5, 1, 5});
        platform.transform().setPosition({-8, 0.5f, -8});
        RaycastHit hit;
        ASSERT_TRUE(Physics::sphereCast(sc, {-8, 3, -8}, 0.25f, {0, -1, 0}, hit, 5.0f, 1 << test::kGround));
        EXPECT_EQ(hit.collider->sceneObject().name(), "Platform");
        EXPECT_NEAR(hit.distance, 3.0f - 1.0f - 0.25f, 1e-3f);
        if (c.stepBetween) ticks(w, 1);

        auto topAt = [&](glm::vec3 at) {
            bool got = Physics::raycast(sc, at + glm::vec3(0, 10, 0), {0, -1, 0}, hit, 20.0f, 1 << 0);
            return got ? 10.0f - hit.distance : -1.0f;
        };
        EXPECT_NEAR(topAt({5, 0, 5}), 1.5f, 1e-3f);
        EXPECT_LT(topAt({-5, 0, -5}), 0.0f) << "still met where it stood";
    }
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
        for (Case c : {Case{0.6f, 0.1f}, Case{0.5f, 0.0f}, Case{0.48f, 0.0f}, Case{0.3f, 0.0f}}) {
            SCOPED_TRACE("centre at " + std::to_string(c.height));
            RaycastHit hit;
            ASSERT_TRUE(
                Physics::sphereCast(w.scene(), {1.3f, c.height, 0.7f}, 0.5f, {0, -1, 0}, hit, 0.2f, mask));
            EXPECT_EQ(hit.collider->sceneObject().name(), "Ground");
            EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
            EXPECT_GT(hit.normal.y, 0.9999f);
            EXPECT_NEAR(hit.point.y, 0.0f, 2e-3f);
        }
        // Buried deeper than its radius: the ground is not reported.
        RaycastHit hit;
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
             o.addComponent<BoxCollider>()->setSize({1, 1, 1});
         },
         {1, 3, 1},
         {0, 10, 0},
         {0, -1, 0},
         10 - 1.5f},
        {"box with centre",
         [](SceneObject& o) {
             auto* c = o.addComponent<BoxCollider>();
             c->setCenter({0, 1, 0});
         },
         {1, 2, 1},
         {0, 10, 0},
         {0, -1, 0},
         10 - 3.0f},
        {"sphere",
         [](SceneObject& o) { o.addComponent<SphereCollider>()->setRadius(0.5f); },
         {2, 2, 2},
         {0, 10, 0},
         {0, -1, 0},
         9.0f},
        {"upright capsule",
         [](SceneObject& o) {
             auto* c = o.addComponent<CapsuleCollider>();
             c->setRadius(0.25f);
             c->setHeight(3.0f);
         },
         {1, 2, 1},
         {0, 10, 0},
         {0, -1, 0},
         10 - 3.0f},
        {"capsule along x",
         [](SceneObject& o) {
             auto* c = o.addComponent<CapsuleCollider>();
             c->setRadius(0.25f);
             c->setHeight(3.0f);
             c->setDirection(0);
         },
         {1, 1, 1},
         {10, 0, 0},
         {-1, 0, 0},
         10 - 1.5f},
        {"mesh",
         [](SceneObject& o) {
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
        parent.transform().setLocalScale(c.scale);
        SceneObject& o = w.scene().createObject("Shape", &parent.transform());
        c.add(o);
        RaycastHit hit;
        ASSERT_TRUE(Physics::raycast(w.scene(), c.origin, c.dir, hit));
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
    }
}

} // namespace
} // namespace hr
