// A whole short run on the flat test track: the spawned horse stands, gallops after the start,
// turns by heading steps, runs, clears a box obstacle with a jump and lands on the far side; and
// the same run without the jump ends against the obstacle.
#include <gtest/gtest.h>

#include "HorseWorld.h"
#include "locomotion/PlayerCamera.h"
#include "platform/Camera.h"

namespace hr {
namespace {

using test::HorseWorld;

constexpr float kObstacleZ = 60.0f; // a box 1 high, 0.5 deep, across the track

// Stand, start, turn right and back, run; returns once the horse is `beforeObstacle` short of it.
void runUpTo(HorseWorld& h, float beforeObstacle) {
    h.seconds(1.0);
    ASSERT_NEAR(h.pos().z, 0.0f, 1e-3);
    ASSERT_TRUE(h.motor->isGrounded());

    h.ctl->StartRace();
    h.seconds(2.0);
    EXPECT_NEAR(h.velocity().z, 7.0f, 0.05f);
    EXPECT_NEAR(h.pos().z, 12.9f, 0.6f); // ~1.85 s at 7 after a short pick-up
    EXPECT_TRUE(h.anim->isCurrentStateTag("Gallop"));

    h.ctl->RightTurn();
    h.seconds(2.0);
    EXPECT_GT(h.heading(), 2.0f);
    EXPECT_LT(h.heading(), 5.0f);
    EXPECT_GT(h.pos().x, 0.3f); // drifted right
    h.ctl->LeftTurn();          // back toward heading 0

    h.hold("Run", true);
    h.seconds(1.0);
    EXPECT_NEAR(h.horizontalSpeed(), 15.0f, 0.1f);
    for (int i = 0; i < 600 && h.pos().z < kObstacleZ - beforeObstacle; ++i)
        h.frames(1);
    ASSERT_GE(h.pos().z, kObstacleZ - beforeObstacle);
    EXPECT_LT(std::fabs(h.pos().x), 5.0f);
}

TEST(HorseTrack, GallopsTurnsRunsAndJumpsTheObstacle) {
    HorseWorld h;
    // Cameras as the race sets them up: the chase camera on the object tagged "CameraTarget".
    auto* chase = h.w.scene().findComponent<PlayerCamera>();
    ASSERT_NE(chase, nullptr);
    SceneObject* camTarget = h.w.scene().findWithTag("CameraTarget");
    ASSERT_NE(camTarget, nullptr);
    chase->target.reset(&camTarget->transform());
    chase->setEnabled(true);

    runUpTo(h, 5.0f);
    ASSERT_TRUE(h.tapJump());
    float overObstacle = -1.0f, peak = 0.0f;
    for (int i = 0; i < 120; ++i) {
        h.frames(1);
        peak = std::max(peak, h.pos().y);
        if (std::fabs(h.pos().z - kObstacleZ) < 0.6f) overObstacle = std::max(overObstacle, h.pos().y);
    }
    EXPECT_GT(peak, 1.95f);
    EXPECT_GT(overObstacle, 1.0f); // the feet clear the top of the box
    h.seconds(0.5);
    EXPECT_GT(h.pos().z, kObstacleZ + 10.0f);
    EXPECT_NEAR(h.pos().y, 0.0f, 0.05f);
    EXPECT_TRUE(h.motor->isGrounded());
    EXPECT_NEAR(h.horizontalSpeed(), 15.0f, 0.2f);
    EXPECT_TRUE(h.anim->isCurrentStateTag("Gallop"));

    glm::vec3 c = chase->transform().position(), t = camTarget->transform().position();
    EXPECT_NEAR(glm::length(glm::vec2(c.x - t.x, c.z - t.z)), 15.0f, 1e-3);
    EXPECT_LT(c.z, t.z); // behind
}

TEST(HorseTrack, WithoutTheJumpTheObstacleStopsTheHorse) {
    HorseWorld h;
    runUpTo(h, 5.0f);
    h.seconds(2.0);
    EXPECT_LT(h.pos().z, kObstacleZ - 0.25f - 0.5f);
    EXPECT_LT(h.horizontalSpeed(), 1.0f);
    EXPECT_NEAR(h.pos().y, 0.0f, 0.1f);
}

} // namespace
} // namespace hr
