// The ground probe against real colliders: flat ground, layers, an even slope, the edge of a step,
// what a flat landing keeps from a ledge, and the probe switched off.
#include <gtest/gtest.h>

#include "locomotion/GroundDetection.h"
#include "platform/Collider.h"
#include "platform/Layers.h"
#include "platform/Math.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

struct GroundDetectionTest : ::testing::Test {
    test::TestWorld w;
    SceneObject* body = nullptr;
    GroundDetection* probe = nullptr;

    void SetUp() override {
        // Horse-sized probe: a 0.5 sphere from 1 unit up, reaching 1.1 down (0.1 below the feet).
        body = &w.scene().createObject("Horse");
        body->setLayer(Layers::nameToLayer("Horse"));
        probe = body->addComponent<GroundDetection>();
        probe->center = {0.0f, 1.0f, 0.0f};
        probe->radius = 0.5f;
        probe->distance = 1.1f;
    }

    BoxCollider* box(const char* name, const char* layer, glm::vec3 pos, glm::vec3 size,
                     glm::vec3 euler = {}) {
        auto& o = w.scene().createObject(name);
        o.setLayer(Layers::nameToLayer(layer));
        o.transform().setPosition(pos);
        o.transform().setEulerAngles(euler);
        auto* b = o.addComponent<BoxCollider>();
        b->setSize(size);
        return b;
    }
    bool probeAt(glm::vec3 p) {
        body->transform().setPosition(p);
        return probe->DetectGround();
    }
};

void expectVec(glm::vec3 a, glm::vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(GroundDetectionTest, MaskIsGroundAndRocks) {
    EXPECT_EQ(probe->groundMask, (1 << Layers::nameToLayer("Ground")) | (1 << Layers::nameToLayer("Rocks")));
}

TEST_F(GroundDetectionTest, FlatGroundWithinReachOnGroundOrRocksLayersOnly) {
    BoxCollider* ground = box("Ground", "Ground", {0, -0.5f, 0}, {20, 1, 20});
    box("Rocks", "Rocks", {40, -0.5f, 0}, {20, 1, 20});
    box("Wall", "Default", {-40, -0.5f, 0}, {20, 1, 20});

    ASSERT_TRUE(probeAt({0, 0, 0}));
    EXPECT_TRUE(probe->isGrounded());
    expectVec(probe->groundNormal(), {0, 1, 0}, 1e-4f);
    EXPECT_NEAR(probe->groundPoint().y, 0.0f, 0.01f);
    EXPECT_NEAR(probe->groundDistance(), 0.5f, 0.01f);
    EXPECT_EQ(probe->groundCollider(), ground);

    EXPECT_TRUE(probeAt({40, 0.05f, 0})); // rocks count, 0.05 above them is still standing
    EXPECT_FALSE(probeAt({0, 0.2f, 0}));  // beyond the 0.1 of reach below the feet
    EXPECT_FALSE(probeAt({-40, 0, 0}));   // a layer outside the mask is no ground
    EXPECT_EQ(probe->groundCollider(), nullptr);
}

TEST_F(GroundDetectionTest, EvenSlopeIsGroundWithItsNormalAndNoLedge) {
    box("Slope", "Ground", {0, -0.5f, 0}, {20, 1, 20}, {0, 0, 20});
    // The slope's surface over x = 0 is at y = 0.5 / cos 20 - 0.5 above the box centre line.
    float surface = -0.5f + 0.5f / std::cos(20.0f * math::kDeg2Rad);
    ASSERT_TRUE(probeAt({0, surface, 0}));
    glm::vec3 n = probe->groundNormal();
    EXPECT_NEAR(n.y, std::cos(20.0f * math::kDeg2Rad), 1e-3);
    EXPECT_NEAR(n.x, -std::sin(20.0f * math::kDeg2Rad), 1e-3);
    EXPECT_FALSE(probe->standingOnLedge());
    expectVec(probe->surfaceNormal(), {0, 1, 0}, 1e-5f);
}

TEST_F(GroundDetectionTest, CentreBeyondAStepEdgeIsALedgeWithTheStepTopsNormal) {
    box("Lower", "Ground", {0, -0.5f, 0}, {40, 1, 40});
    // A 0.4 step over x > 0 whose top leans 6 degrees about the edge's own direction.
    BoxCollider* step = box("Step", "Ground", {2.0f, 0.2f, 0}, {4, 0.4f, 6}, {6, 0, 0});
    glm::vec3 top = step->transform().up();

    // Standing on the lower ground with the body's centre 0.2 past the edge: the sphere meets the
    // step's corner first.
    ASSERT_TRUE(probeAt({-0.2f, 0, 0}));
    EXPECT_LT(probe->groundNormal().y, 0.9999f);
    EXPECT_TRUE(probe->standingOnLedge());
    expectVec(probe->surfaceNormal(), top, 2e-3f);
    EXPECT_GT(glm::length(top - glm::vec3(0, 1, 0)), 0.05f); // the test tells the two apart

    // Onto flat ground: grounded, and the ledge result of the step is kept.
    ASSERT_TRUE(probeAt({-10.0f, 0, 0}));
    EXPECT_TRUE(probe->standingOnLedge());
    expectVec(probe->surfaceNormal(), top, 2e-3f);
    // A miss clears it.
    EXPECT_FALSE(probeAt({-10.0f, 3.0f, 0}));
    EXPECT_FALSE(probe->standingOnLedge());
    expectVec(probe->surfaceNormal(), {0, 1, 0}, 1e-6f);
}

TEST_F(GroundDetectionTest, SwitchedOffReportsTheFallbackWhatever) {
    box("Ground", "Ground", {0, -0.5f, 0}, {20, 1, 20});
    ASSERT_TRUE(probeAt({0, 0, 0}));
    probe->setDetectGround(false);
    EXPECT_FALSE(probe->detectGround());
    EXPECT_FALSE(probeAt({1.0f, 0, 2.0f}));
    EXPECT_FALSE(probe->isGrounded());
    expectVec(probe->groundPoint(), glm::vec3(1.0f, 1.0f - 1.1f, 2.0f), 1e-5f);
    expectVec(probe->groundNormal(), {0, 1, 0}, 1e-6f);
    expectVec(probe->surfaceNormal(), {0, 1, 0}, 1e-6f);
    EXPECT_FALSE(probe->standingOnLedge());
    probe->setDetectGround(true);
    EXPECT_TRUE(probeAt({0, 0, 0}));
}

TEST_F(GroundDetectionTest, CastsAlongTheBodysOwnDown) {
    // Turned 90 degrees about Z the body's up is -X: the centre sits 1 unit toward -X and the cast
    // runs toward +X, onto a wall on the ground layer.
    box("Wall", "Ground", {5.5f, 1.0f, 0}, {1, 10, 10});
    body->transform().setEulerAngles({0, 0, 90});
    ASSERT_TRUE(probeAt({5.2f, 1.0f, 0}));
    expectVec(probe->groundNormal(), {-1, 0, 0}, 1e-3f);
    EXPECT_NEAR(probe->groundPoint().x, 5.0f, 0.02f);
    EXPECT_NEAR(probe->groundDistance(), 0.3f, 0.02f);
}

} // namespace
} // namespace hr
