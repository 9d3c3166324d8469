// The drawn camera and solid scenery: a beam or banner between the horse and the chase camera
// pulls the camera in front of it; clear air, the horse's own parts and shapes without volume
// leave it alone. Round stones, tree crowns, hills and meshes given as triangles block it as their
// true shapes do (not as the boxes around them); pickups the horse rides through do not. The
// finish view stands beside the horse and looks at it.
#include <gtest/gtest.h>

#include "desktop/CameraProbe.h"
#include "desktop/MeshBuilder.h"
#include "platform/Layers.h"
#include "platform/Renderer.h"
#include "support/TestWorld.h"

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

// A primitive turned by `yaw` degrees about the vertical.
DrawItem shape(Primitive p, glm::vec3 centre, glm::vec3 size, float yaw = 0.0f) {
    DrawItem d = box(centre, size, p);
    d.world = glm::translate(glm::mat4(1.0f), centre) *
              glm::rotate(glm::mat4(1.0f), glm::radians(yaw), glm::vec3(0, 1, 0)) *
              glm::scale(glm::mat4(1.0f), size);
    return d;
}

// A wall 6 m wide and 4 m tall standing across the Z axis at `z`, given as two triangles.
DrawItem wall(float z) {
    DrawItem d;
    d.mesh = Primitive::Custom;
    d.custom = std::make_shared<MeshData>(
        buildTriangles({{-3, 0, 0}, {3, 0, 0}, {-3, 4, 0}, {3, 4, 0}}, {0, 2, 1, 1, 2, 3}, {}));
    d.world = glm::translate(glm::mat4(1.0f), {0, 0, z});
    return d;
}

TEST(CameraProbe, RoundShapesAndMeshesBlockAsTheyAreShaped) {
    const glm::vec3 horse(0, 1.6f, 0), camera(0, 3.5f, -8.0f);
    // Where the arm passes the point 4 m behind the horse, and the way across the arm upwards.
    const glm::vec3 mid = (horse + camera) * 0.5f;
    const glm::vec3 across = glm::normalize(glm::cross(glm::vec3(1, 0, 0), camera - horse));
    struct Case {
        const char* what;
        DrawItem item;
        bool blocks;
    };
    const Case cases[] = {
        {"a rock on the arm", shape(Primitive::Sphere, mid, glm::vec3(1.2f)), true},
        {"a hill the arm runs into", shape(Primitive::Sphere, {0, -4, -8}, glm::vec3(16)), true},
        {"a tree crown, flattened, on the arm", shape(Primitive::Sphere, mid, {3, 1.5f, 3}), true},
        {"a post on the arm", shape(Primitive::Cylinder, mid, {0.6f, 2, 0.6f}), true},
        {"a capsule on the arm", shape(Primitive::Capsule, mid, {0.8f, 1, 0.8f}), true},
        {"a wall given as triangles", wall(-4.0f), true},
        // Past the corner of the box around each, but clear of the shape itself.
        {"a rock just off the arm",
         shape(Primitive::Sphere, mid + glm::vec3(0.85f, 0, 0) + across * 0.85f, glm::vec3(2)), false},
        {"a post just off the arm, turned",
         shape(Primitive::Cylinder, mid + glm::vec3(1.2f, 0, 0), {2, 4, 2}, 45), false},
        {"a capsule's round end below the arm",
         shape(Primitive::Capsule, mid + glm::vec3(0.8f, -1.8f, 0), glm::vec3(2)), false},
        {"a wall behind the camera", wall(-9.0f), false},
        {"a wall ahead of the horse", wall(2.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glm::vec3 p = probeCamera(horse, camera, {c.item});
        if (c.blocks) {
            EXPECT_GT(p.z, camera.z + 1.0f) << "pulled in front of it";
            EXPECT_FLOAT_EQ(clearFraction(p, horse, {c.item}), 1.0f) << "nothing between camera and horse";
        } else {
            EXPECT_FLOAT_EQ(p.z, camera.z);
        }
    }
}

TEST(CameraProbe, PickupsTheHorseRidesThroughDoNotPullTheCameraIn) {
    test::TestWorld w;
    const glm::vec3 horse(0, 1.6f, 0), camera(0, 3.5f, -8.0f);
    DrawItem rock = shape(Primitive::Sphere, (horse + camera) * 0.5f, glm::vec3(1.2f));
    SceneObject& o = w.scene().createObject("Refill 1");
    rock.renderer.reset(o.addComponent<Renderer>());
    EXPECT_GT(probeCamera(horse, camera, {rock}).z, camera.z + 1.0f) << "on the default layer: solid";
    o.setLayer(Layers::nameToLayer("Trigger"));
    EXPECT_FLOAT_EQ(probeCamera(horse, camera, {rock}).z, camera.z) << "on the trigger layer";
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
