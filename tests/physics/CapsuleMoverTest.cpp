// The capsule mover: stops at walls, slides along them, stands on floors, passes through triggers.
#include <gtest/gtest.h>

#include "PhysicsKit.h"
#include "platform/CapsuleMover.h"

namespace hr {
namespace {

using test::box;
using test::HookLog;
using test::ticks;

struct Yard {
    test::EngineWorld w;
    SceneObject* horse;
    CapsuleMover* mover;
    HookLog* log;
    Yard() {
        box(w.scene(), "Floor", {0, -0.5f, 0}, {100, 1, 100}, test::kGround);
        box(w.scene(), "Wall", {0, 2, 5}, {100, 4, 1}, test::kGround); // front face at z = 4.5
        box(w.scene(), "Gate", {0, 1, 2}, {4, 2, 0.5f}, 0, true);      // a trigger on the way
        horse = &w.scene().createObject("Horse");
        horse->setLayer(test::kHorse);
        mover = horse->addComponent<CapsuleMover>(); // radius 0.5, height 2, centre (0, 1, 0)
        log = horse->addComponent<HookLog>();
        horse->transform().setPosition({0, 0.05f, -3});
    }
    glm::vec3 pos() const { return horse->transform().position(); }
};

TEST(CapsuleMover, StopsShortOfAWallAndPassesThroughTriggers) {
    Yard y;
    for (int i = 0; i < 100; ++i) {
        y.mover->move({0, 0, 0.1f});
        ticks(y.w, 1);
    }
    EXPECT_NEAR(y.pos().z, 4.5f - 0.5f - y.mover->skinWidth, 0.01f);
    EXPECT_NEAR(y.pos().y, 0.05f, 1e-5f);
    EXPECT_TRUE(y.mover->collisionFlags() & CapsuleMover::Sides);
    EXPECT_FALSE(y.mover->isGrounded());
    EXPECT_EQ(y.log->lines, (std::vector<std::string>{"enter:Gate", "exit:Gate"}));
}

TEST(CapsuleMover, OneLongStepDoesNotTunnel) {
    Yard y;
    y.horse->transform().setPosition({0, 0.05f, -40});
    y.mover->move({0, 0, 500.0f * 0.02f}); // the tilt controller's push: 10 units in one tick
    y.mover->move({0, 0, 500.0f * 0.02f});
    y.mover->move({0, 0, 500.0f * 0.02f});
    EXPECT_NEAR(y.pos().z, -10.0f, 1e-3f);
    for (int i = 0; i < 3; ++i)
        y.mover->move({0, 0, 10.0f});
    EXPECT_NEAR(y.pos().z, 4.0f - y.mover->skinWidth, 0.01f);
}

TEST(CapsuleMover, SlidesAlongTheWallAndStandsOnTheFloor) {
    Yard y;
    y.horse->transform().setPosition({0, 0.05f, 3.5f});
    y.mover->move({1, 0, 1}); // into the wall at 45 degrees
    EXPECT_NEAR(y.pos().z, 4.0f - y.mover->skinWidth, 0.01f);
    EXPECT_GT(y.pos().x, 0.9f); // the blocked part became a slide along the wall
    y.mover->move({0, -1, 0});
    EXPECT_TRUE(y.mover->isGrounded());
    EXPECT_NEAR(y.pos().y, y.mover->skinWidth, 0.01f);
    y.mover->move({0.5f, 0, 0});
    EXPECT_FALSE(y.mover->isGrounded()); // a move that does not press on the floor does not touch it
}

TEST(CapsuleMover, PushedOutOfGeometryItStartsIn) {
    Yard y;
    y.horse->transform().setPosition({0, -0.3f, 0}); // sunk into the floor
    y.mover->move({0, 0, 0.1f});
    EXPECT_NEAR(y.pos().y, 0.0f, 0.02f);
    EXPECT_NEAR(y.pos().z, 0.1f, 1e-3f);
}

} // namespace
} // namespace hr
