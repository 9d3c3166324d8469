// Drawing between physics ticks: at 60 frames a second over 50 ticks a second, a body gliding at
// a constant speed must be drawn advancing by the same step every frame (without interpolation
// one frame in six repeats the last picture and the others jump by a whole tick), while the
// game's own transform stays where physics put it.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/BodyInterpolation.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/RigidBody.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

// A box floating free of gravity, set gliding along x after its first frame.
SceneObject& glider(test::TestWorld& w, float speed) {
    SceneObject& o = w.scene().createObject("Glider");
    o.addComponent<BoxCollider>();
    auto* rb = o.addComponent<RigidBody>();
    rb->useGravity = false;
    w.frames(1);
    rb->setVelocity({speed, 0, 0});
    return o;
}

TEST(BodyInterpolation, AGlidingBodyIsDrawnAdvancingByEqualStepsEachFrame) {
    test::TestWorld w;
    const float speed = 6.0f;
    SceneObject& o = glider(w, speed);
    BodyInterpolation bodies;
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 6; ++i) { // the first frames seed its last two ticks
        w.frames(1, dt);
        bodies.update(*w.engine);
    }
    float last = bodies.drawnPosition(o).x;
    for (int f = 0; f < 60; ++f) {
        w.frames(1, dt);
        bodies.update(*w.engine);
        float drawn = bodies.drawnPosition(o).x;
        EXPECT_NEAR(drawn - last, speed * dt, 1e-3) << "frame " << f;
        // Never ahead of physics, and at most one tick behind it.
        float ticked = o.transform().position().x;
        EXPECT_LE(drawn, ticked + 1e-4f);
        EXPECT_GE(drawn, ticked - speed * 0.02f - 1e-4f);
        EXPECT_NEAR(bodies.offset(o.transform()).x, drawn - ticked, 1e-5f);
        last = drawn;
    }
}

TEST(BodyInterpolation, ABodyMovedOutsidePhysicsIsDrawnWhereItIs) {
    test::TestWorld w;
    SceneObject& o = glider(w, 6.0f);
    BodyInterpolation bodies;
    for (int i = 0; i < 5; ++i) {
        w.frames(1);
        bodies.update(*w.engine);
    }
    // A respawn far away between frames: no smear across the track.
    o.transform().setPosition({100, 0, 0});
    bodies.update(*w.engine);
    EXPECT_FLOAT_EQ(bodies.drawnPosition(o).x, 100.0f);
}

} // namespace
} // namespace hr::desktop
