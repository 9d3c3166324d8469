// The drawn camera and solid scenery: a beam or banner between the horse and the chase camera
// pulls the camera in front of it; clear air, the horse's own parts and shapes without volume
// leave it alone. The finish view stands beside the horse and looks at it.
#include <gtest/gtest.h>

#include "desktop/CameraProbe.h"

namespace hr::desktop {
namespace {

DrawItem box(glm::vec3 centre, glm::vec3 size, Primitive p = Primitive::Cube) {
    DrawItem d;
    d.mesh = p;
    d.world = glm::translate(glm::mat4(1.0f), centre) * glm::scale(glm::mat4(1.0f), size);
    return d;
}

TEST(CameraProbe, ACameraBehindABeamIsDrawnInFrontOfIt) {
    const glm::vec3 horse(0, 1.6f, 0), camera(0, 3.5f, -8.0f);
    // The start gate's beam, 20 m wide, across the camera's arm 4 m behind the horse.
    std::vector<DrawItem> items{box({0, 2.75f, -4.0f}, {20.4f, 0.35f, 3.0f})};
    glm::vec3 p = probeCamera(horse, camera, items);
    // The arm meets the beam's underside about 4.1 m behind the horse.
    EXPECT_GT(p.z, -4.1f) << "in front of the beam";
    EXPECT_LT(p.z, -1.0f) << "still behind the horse";
    EXPECT_FLOAT_EQ(clearFraction(p, horse, items), 1.0f) << "nothing between the drawn camera and the horse";

    struct Case {
        const char* what;
        std::vector<DrawItem> items;
        std::vector<bool> skip;
    };
    const Case clear[] = {
        {"nothing there", {}, {}},
        {"a beam above the arm", {box({0, 6.0f, -4.0f}, {20, 0.35f, 1})}, {}},
        {"a post beside the arm", {box({3, 1, -4.0f}, {0.2f, 2, 0.2f}, Primitive::Cylinder)}, {}},
        {"the horse's own body", {box({0, 1.5f, -1.0f}, {1, 1, 3})}, {true}},
        {"a flat quad (no volume)", {box({0, 2.5f, -4.0f}, {20, 3, 1}, Primitive::Quad)}, {}},
        {"the horse standing inside a box", {box({0, 1.6f, 0}, {3, 3, 3})}, {}},
    };
    for (const Case& c : clear) {
        SCOPED_TRACE(c.what);
        glm::vec3 q = probeCamera(horse, camera, c.items, c.skip);
        EXPECT_FLOAT_EQ(q.z, camera.z);
        EXPECT_FLOAT_EQ(q.y, camera.y);
    }
}

TEST(CameraProbe, TheFinishViewIsBesideTheHorseLookingAtIt) {
    glm::vec3 horse(10, 0, 50), forward(0, 0, 1);
    FinishView v = finishView(horse, forward);
    glm::vec3 side = v.position - horse;
    EXPECT_GT(std::abs(side.x), 5.0f) << "to the side of the track line";
    EXPECT_GT(v.position.y, horse.y + 1.0f);
    glm::vec3 looks = v.rotation * glm::vec3(0, 0, 1);
    glm::vec3 toHorse = glm::normalize(horse + glm::vec3(0, 1.2f, 0) - v.position);
    EXPECT_GT(glm::dot(looks, toHorse), 0.999f);
}

} // namespace
} // namespace hr::desktop
