// The contact points a collision hook receives: all of them, each with the pair it belongs to,
// when a body of several parts starts touching with all of them in one step.
#include <gtest/gtest.h>

#include "PhysicsKit.h"

namespace hr {
namespace {

using namespace test;

// A crate of two box parts, left and right of its centre, dropped flat onto a floor: each part
// lands on its four corners in the same step.
TEST(PhysicsContactPoints, EveryPointReachesTheHookOfItsOwnPair) {
    test::EngineWorld w;
    SceneObject& floor = box(w.scene(), "Floor", {0, -0.5f, 0}, {20, 1, 20});
    auto* floorLog = floor.addComponent<HookLog>();
    SceneObject& crate = w.scene().createObject("Crate");
    crate.transform().setPosition({0, 1, 0});
    crate.addComponent<RigidBody>()->freezeRotation = true;
    for (float side : {-1.0f, 1.0f}) {
        SceneObject& part = w.scene().createObject(side < 0 ? "Left" : "Right");
        part.transform().setParent(&crate.transform(), false);
        part.transform().setLocalPosition({side * 1.5f, 0, 0});
        part.addComponent<BoxCollider>()->setSize({1, 1, 1});
    }
    ticks(w, 100);

    ASSERT_EQ(floorLog->collisions.size(), 2u);
    for (const Collision& c : floorLog->collisions) {
        float side = c.object->name() == "Left" ? -1.0f : 1.0f;
        // Face on face: Bullet reports the corners, more than one of them.
        EXPECT_GE(c.contacts.size(), 2u) << c.object->name();
        for (const ContactPoint& p : c.contacts) {
            EXPECT_GT(p.point.x * side, 0.9f) << c.object->name() << " got a point of the other part";
            EXPECT_LT(p.normal.y, -0.99f); // from the part down toward the floor
        }
    }
}

} // namespace
} // namespace hr
