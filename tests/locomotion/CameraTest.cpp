// The race cameras through the frame loop: the chase camera's damped heading and fixed horizontal
// distance, the follow camera's per-tick smoothing, and the platform's orbit and main cameras.
#include <gtest/gtest.h>

#include "locomotion/CameraFollow.h"
#include "locomotion/PlayerCamera.h"
#include "platform/Camera.h"
#include "platform/Math.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// Drops the height difference, so a camera that lags only vertically still measures the same
// distance.
float horizontalDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Every test gets a fresh world with a bare "Camera" object, and adds the camera component it
// examines itself. The world must outlive both raw pointers, which refer to objects in its scene.
struct CameraTest : ::testing::Test {
    test::TestWorld w;
    SceneObject* target = nullptr;
    SceneObject* cam = nullptr;
    void SetUp() override {
        target = &w.scene().createObject("Horse");
        cam = &w.scene().createObject("Camera");
    }
    // Checks aim only, not roll. A dot product above 0.9999 lets the view be off by about 0.8
    // degrees; the point must differ from the camera's position, or the normalised direction has
    // no meaning.
    void expectLooksAt(glm::vec3 point) {
        glm::vec3 want = glm::normalize(point - cam->transform().position());
        glm::vec3 fwd = cam->transform().forward();
        EXPECT_GT(glm::dot(want, fwd), 0.9999f);
    }
};

TEST_F(CameraTest, ChaseCameraTurnsTheShortWayThroughZero) {
    auto* chase = cam->addComponent<PlayerCamera>();
    chase->target.reset(&target->transform());
    target->transform().setEulerAngles({0, 350, 0});
    w.runSeconds(5.0); // settled behind the target
    EXPECT_LT(std::fabs(math::deltaAngle(cam->transform().eulerAngles().y, 350.0f)), 0.5f);

    // From 350 to 10 is +20 degrees through zero but -340 the other way, so damping the raw
    // numbers would swing the camera right round.
    target->transform().setEulerAngles({0, 10, 0});
    float last = cam->transform().eulerAngles().y;
    bool passedZero = false;
    for (int i = 0; i < 300; ++i) {
        w.frames(1);
        float h = cam->transform().eulerAngles().y;
        // Always within the 20 degrees between 350 and 10, moving one way.
        EXPECT_LE(std::fabs(math::deltaAngle(0.0f, h)), 10.01f) << "frame " << i;
        // Each step has to be forward; the small negative allowance absorbs rounding once the
        // heading has settled.
        EXPECT_GE(math::deltaAngle(last, h), -1e-3f) << "frame " << i;
        if (h < 180.0f) passedZero = true;
        last = h;
    }
    EXPECT_TRUE(passedZero);
    EXPECT_LT(std::fabs(math::deltaAngle(last, 10.0f)), 0.5f);
}

TEST_F(CameraTest, ChaseCameraKeepsItsHorizontalDistanceWhileOnlyHeightLags) {
    auto* chase = cam->addComponent<PlayerCamera>();
    chase->target.reset(&target->transform());
    w.runSeconds(3.0);
    for (int i = 0; i < 120; ++i) {
        // The target moves, turns and climbs.
        target->transform().setPosition({0.1f * i, 0.2f * i, 0.3f * i});
        // Turns 2 degrees a frame, 238 by the last, so the distance is tested on a heading that
        // never settles.
        target->transform().setEulerAngles({0, 2.0f * i, 0});
        w.frames(1);
        glm::vec3 c = cam->transform().position(), t = target->transform().position();
        EXPECT_NEAR(horizontalDistance(c, t), 15.0f, 1e-3) << "frame " << i;
        expectLooksAt(t);
    }
    // Climbing: the camera's height trails the wanted one (target + 5).
    EXPECT_LT(cam->transform().position().y, target->transform().position().y + 5.0f - 0.5f);
    // The target now stands still, which gives the lagging height time to close on 5 above it.
    w.runSeconds(5.0);
    EXPECT_NEAR(cam->transform().position().y, target->transform().position().y + 5.0f, 0.01f);
}

TEST_F(CameraTest, ChaseCameraWithoutTargetStaysAndInstanceIsTheLastCreated) {
    auto* first = cam->addComponent<PlayerCamera>();
    EXPECT_EQ(PlayerCamera::instance.get(), first);
    cam->transform().setPosition({1, 2, 3});
    w.frames(10);
    EXPECT_EQ(cam->transform().position(), glm::vec3(1, 2, 3));
    auto& other = w.scene().createObject("Other");
    auto* second = other.addComponent<PlayerCamera>();
    EXPECT_EQ(PlayerCamera::instance.get(), second);
    // The first camera is still alive here, yet the instance becomes empty instead of going back
    // to it.
    w.scene().destroy(other);
    w.frames(1);
    EXPECT_FALSE(PlayerCamera::instance); // empties with its target, never dangles
}

TEST_F(CameraTest, FollowCameraClosesAFractionPerTickOrSnapsAboveOne) {
    auto* follow = cam->addComponent<CameraFollow>();
    EXPECT_EQ(CameraFollow::instance.get(), follow);
    follow->target.reset(&target->transform());
    follow->offset = {0, 4, -8};
    target->transform().setPosition({10, 0, 0});
    cam->transform().setPosition({0, 0, 0});
    glm::vec3 desired(10, 4, -8);

    // Frames of exactly one physics tick: the gap shrinks by 1/8 per tick.
    w.frames(1, 0.02);
    // The gap starts at the length of (10, 4, -8), about 13.42, and is 11.74 after one tick and
    // 10.27 after two.
    EXPECT_NEAR(glm::length(desired - cam->transform().position()), glm::length(desired) * 0.875f, 1e-4);
    w.frames(1, 0.02);
    EXPECT_NEAR(glm::length(desired - cam->transform().position()), glm::length(desired) * 0.875f * 0.875f,
                1e-4);
    expectLooksAt(target->transform().position());
    // A frame with no tick moves nothing.
    glm::vec3 before = cam->transform().position();
    // Half a tick long, and the frames before it each used up a whole one, so no tick falls due.
    w.frames(1, 0.01);
    EXPECT_EQ(cam->transform().position(), before);

    // Used directly as the fraction, 3 would carry the camera past the goal by twice the gap. It
    // must land on the goal instead.
    follow->smoothSpeed = 3.0f;
    w.frames(2, 0.02);
    glm::vec3 p = cam->transform().position();
    EXPECT_NEAR(glm::length(p - desired), 0.0f, 1e-5);
    target->transform().setPosition({-5, 1, 20});
    // One tick is enough to snap: (-5, 1, 20) plus the offset (0, 4, -8) is (-5, 5, 12).
    w.frames(1, 0.02);
    EXPECT_NEAR(glm::length(cam->transform().position() - glm::vec3(-5, 5, 12)), 0.0f, 1e-5);
}

TEST_F(CameraTest, OrbitCameraSitsBehindAndAboveItsTarget) {
    auto* orbit = cam->addComponent<OrbitCamera>();
    orbit->followRate = 0.0f; // snap, for exact numbers
    w.frames(2);
    EXPECT_EQ(cam->transform().position(), glm::vec3(0.0f)); // no target: untouched
    orbit->setTarget(&target->transform());
    target->transform().setPosition({5, 0, 5});
    target->transform().setEulerAngles({0, 90, 0}); // facing +X
    orbit->distanceMultiplier = 1.5f;
    w.frames(1);
    glm::vec3 c = cam->transform().position();
    // Behind a target facing +X is -X: 5 - 8 * 1.5 = -7, with z unchanged.
    EXPECT_NEAR(c.x, 5.0f - 8.0f * 1.5f, 1e-3);
    EXPECT_NEAR(c.y, 3.0f, 1e-3);
    EXPECT_NEAR(c.z, 5.0f, 1e-3);
    // The aim is one unit above the target's origin, not at the origin itself.
    expectLooksAt({5, 1, 5});
    // Disabled, it leaves the camera alone.
    orbit->setEnabled(false);
    // Moved far off, so that any update by the disabled camera would show.
    target->transform().setPosition({50, 0, 50});
    w.frames(2);
    EXPECT_EQ(cam->transform().position(), c);
}

TEST_F(CameraTest, MainCameraIsTheMarkedOneOrTheTaggedOne) {
    // No object has a camera component yet, so there is nothing to return.
    EXPECT_EQ(Camera::main(w.scene()), nullptr);
    auto& tagged = w.scene().createObject("Tagged");
    tagged.setTag("MainCamera");
    auto* byTag = tagged.addComponent<Camera>();
    auto* plain = cam->addComponent<Camera>();
    // A camera with neither mark nor tag is not chosen, even though it was added later.
    EXPECT_EQ(Camera::main(w.scene()), byTag);
    plain->isMain = true;
    EXPECT_EQ(Camera::main(w.scene()), plain);
    plain->setEnabled(false);
    // The disabled camera still carries its mark, but the mark counts only while it is enabled, so
    // the tag decides again.
    EXPECT_EQ(Camera::main(w.scene()), byTag);
    // An inactive object's camera does not count, nor one destroyed; a camera made later does.
    tagged.setActive(false);
    EXPECT_EQ(Camera::main(w.scene()), nullptr);
    tagged.setActive(true);
    auto& later = w.scene().createObject("Later");
    auto* made = later.addComponent<Camera>();
    made->isMain = true;
    EXPECT_EQ(Camera::main(w.scene()), made);
    w.scene().destroy(later);
    // The destroyed camera stops counting at once, before a frame has run; the check after the
    // frame shows the answer holds.
    EXPECT_EQ(Camera::main(w.scene()), byTag);
    w.frames(1);
    EXPECT_EQ(Camera::main(w.scene()), byTag);
}

} // namespace
} // namespace hr
