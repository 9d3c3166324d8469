// The contact points a collision hook receives: all of them, each with the pair it belongs to,
// when a body of several parts starts touching with all of them in one step.
#include <gtest/gtest.h>

#include <cmath>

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
    crate.addComponent<RigidBody>()->setFreezeRotation(true);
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

// A body of one box dropped flat: all the corners it lands on reach both hooks, each seen from
// its own side.
TEST(PhysicsContactPoints, ABoxLandingFlatHandsEveryCornerToBothSides) {
    test::EngineWorld w;
    SceneObject& floor = box(w.scene(), "Floor", {0, -0.5f, 0}, {20, 1, 20});
    auto* floorLog = floor.addComponent<HookLog>();
    SceneObject& crate = box(w.scene(), "Crate", {0, 1, 0}, {1, 1, 1});
    crate.addComponent<RigidBody>()->setFreezeRotation(true);
    auto* crateLog = crate.addComponent<HookLog>();
    ticks(w, 100);

    ASSERT_EQ(floorLog->collisions.size(), 1u);
    ASSERT_EQ(crateLog->collisions.size(), 1u);
    const auto& below = floorLog->collisions[0].contacts;
    const auto& above = crateLog->collisions[0].contacts;
    ASSERT_EQ(below.size(), 4u);
    ASSERT_EQ(above.size(), below.size());
    int corners = 0;
    for (size_t i = 0; i < below.size(); ++i) {
        EXPECT_NEAR(std::fabs(below[i].point.x), 0.5f, 0.05f);
        EXPECT_NEAR(std::fabs(below[i].point.z), 0.5f, 0.05f);
        corners |= 1 << ((below[i].point.x > 0) + 2 * (below[i].point.z > 0));
        EXPECT_EQ(above[i].point, below[i].point);
        EXPECT_LT(below[i].normal.y, -0.99f); // from the crate down toward the floor
        EXPECT_GT(above[i].normal.y, 0.99f);
    }
    EXPECT_EQ(corners, 0xF) << "each corner once";
}

} // namespace
} // namespace hr
