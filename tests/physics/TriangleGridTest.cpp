// Our own sphere sweep against triangles (the ground probe's cast on the track), checked against
// a sphere marched in small steps, and the grid's binning against every triangle tried in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/Random.h"
#include "platform/TriangleGrid.h"

namespace hr {
namespace {

// Distance from p to the segment a-b.
float segmentDistance(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    glm::vec3 e = b - a;
    float t = std::clamp(glm::dot(p - a, e) / glm::dot(e, e), 0.0f, 1.0f);
    return glm::length(p - (a + e * t));
}

// Distance from p to the triangle, worked out apart from the code under test: the plane when p
// projects inside (barycentric signs), else the nearest edge.
float triangleDistance(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    glm::vec3 q = p - n * glm::dot(p - a, n);
    float s0 = glm::dot(glm::cross(b - a, q - a), n), s1 = glm::dot(glm::cross(c - b, q - b), n),
          s2 = glm::dot(glm::cross(a - c, q - c), n);
    if (s0 >= 0 && s1 >= 0 && s2 >= 0) return std::abs(glm::dot(p - a, n));
    return std::min({segmentDistance(p, a, b), segmentDistance(p, b, c), segmentDistance(p, c, a)});
}

// The first fraction at which the marched sphere touches, or > 1 for never; -1 when it starts inside.
float marchedContact(glm::vec3 from, glm::vec3 delta, float r, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    if (triangleDistance(from, a, b, c) < r) return -1.0f;
    const int steps = 20000;
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps;
        if (triangleDistance(from + delta * t, a, b, c) <= r) return t;
    }
    return 2.0f;
}

TEST(SphereSweep, MeetsFaceEdgeAndCornerWhereAMarchedSphereFirstTouches) {
    const glm::vec3 a(0, 0, 0), b(4, 0, 0), c(0, 0, 4);
    struct Case {
        const char* what;
        glm::vec3 from, delta;
        float radius;
        bool hits;
    };
    const Case cases[] = {
        {"straight down onto the face", {1, 2, 1}, {0, -3, 0}, 0.5f, true},
        {"up onto the face from below (either side counts)", {1, -2, 1}, {0, 3, 0}, 0.5f, true},
        {"down just past the long edge", {2.3f, 2, 2.3f}, {0, -3, 0}, 0.5f, true},
        {"down just past the long edge, too far out", {2.5f, 2, 2.5f}, {0, -3, 0}, 0.5f, false},
        {"down beside the corner at the origin", {-0.3f, 2, -0.3f}, {0, -3, 0}, 0.5f, true},
        {"sideways into the edge along x", {2, 0, -2}, {0, 0, 3}, 0.5f, true},
        {"down, but stopping short", {1, 2, 1}, {0, -1, 0}, 0.5f, false},
        {"down, well outside", {6, 2, 6}, {0, -3, 0}, 0.5f, false},
        {"moving away", {1, 1, 1}, {0, 3, 0}, 0.5f, false},
        {"buried at the start", {1, 0.2f, 1}, {0, -1, 0}, 0.5f, false},
        {"parallel to the face, above it", {-2, 1, 1}, {6, 0, 0}, 0.5f, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        SphereSweepHit hit;
        bool got = sweepSphereTriangle(cs.from, cs.delta, cs.radius, a, b, c, hit);
        float marched = marchedContact(cs.from, cs.delta, cs.radius, a, b, c);
        ASSERT_EQ(got, cs.hits);
        ASSERT_EQ(got, marched >= 0.0f && marched <= 1.0f);
        if (!got) continue;
        EXPECT_NEAR(hit.fraction, marched, 1e-3f);
        glm::vec3 centre = cs.from + cs.delta * hit.fraction;
        EXPECT_NEAR(glm::length(centre - hit.point), cs.radius, 1e-4f) << "the point lies on the sphere";
        EXPECT_NEAR(triangleDistance(hit.point, a, b, c), 0.0f, 1e-4f) << "and on the triangle";
        EXPECT_LT(glm::length(hit.normal - (centre - hit.point) / cs.radius), 1e-3f)
            << "the normal points at the centre";
    }
}

TEST(SphereSweep, AgreesWithTheMarchedSphereOnRandomSweeps) {
    Random rng(19);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        auto point = [&](float s) { return glm::vec3(rng.range(-s, s), rng.range(-s, s), rng.range(-s, s)); };
        glm::vec3 a = point(3), b = point(3), c = point(3);
        if (glm::length(glm::cross(b - a, c - a)) < 0.5f) continue; // thin slivers test the marcher
        // Aimed near a random point of the triangle, overshooting or stopping short of it.
        float u = rng.value(), v = rng.value() * (1.0f - u);
        glm::vec3 target = a + (b - a) * u + (c - a) * v + point(1.0f);
        glm::vec3 from = point(5), delta = (target - from) * rng.range(0.5f, 1.5f);
        float r = rng.range(0.1f, 1.0f);
        float marched = marchedContact(from, delta, r, a, b, c);
        SphereSweepHit hit;
        bool got = sweepSphereTriangle(from, delta, r, a, b, c, hit);
        SCOPED_TRACE("sweep " + std::to_string(i));
        ASSERT_EQ(got, marched >= 0.0f && marched <= 1.0f)
            << "marched " << marched << " got " << hit.fraction;
        if (got) {
            ++hits;
            EXPECT_NEAR(hit.fraction, marched, 2e-4f + 1.0f / glm::length(delta) * 1e-3f);
        }
    }
    EXPECT_GT(hits, 100) << "the random cases must exercise contacts";
}

// A strip of ground made of quads, like the track: the grid must find every triangle a sweep can
// touch, whichever cells it spans, and report each once.
TEST(TriangleGridTest, FindsWhatTryingEveryTriangleFinds) {
    std::vector<TriangleGrid::Triangle> tris;
    Random rng(7);
    int index = 0;
    for (int row = 0; row < 60; ++row) {
        float z0 = row * 4.0f, z1 = z0 + 4.0f;
        float y0 = std::sin(row * 0.3f), y1 = std::sin((row + 1) * 0.3f);
        glm::vec3 p[4] = {{-8.5f, y0, z0}, {8.5f, y0, z0}, {-8.5f, y1, z1}, {8.5f, y1, z1}};
        tris.push_back(TriangleGrid::makeTriangle(p[0], p[2], p[1], index++));
        tris.push_back(TriangleGrid::makeTriangle(p[1], p[2], p[3], index++));
    }
    TriangleGrid grid(tris);
    ASSERT_EQ(grid.triangleCount(), tris.size());
    for (int i = 0; i < 400; ++i) {
        glm::vec3 from(rng.range(-12.0f, 12.0f), rng.range(1.5f, 4.0f), rng.range(-5.0f, 245.0f));
        // Mostly straight down like the probe, some long slanted sweeps over many cells.
        glm::vec3 delta = i % 4 == 0 ? glm::vec3(rng.range(-10.0f, 10.0f), -5.0f, rng.range(-20.0f, 20.0f))
                                     : glm::vec3(0, -rng.range(1.0f, 5.0f), 0);
        float r = rng.range(0.2f, 0.8f);
        std::vector<SphereSweepHit> found;
        grid.sweepSphere(from, delta, r, found);
        std::vector<int> expected, got;
        for (const auto& t : tris) {
            SphereSweepHit h;
            if (sweepSphereTriangle(from, delta, r, t.a, t.b, t.c, h)) expected.push_back(t.index);
        }
        for (const auto& h : found)
            got.push_back(h.triangle);
        std::sort(got.begin(), got.end());
        SCOPED_TRACE("sweep " + std::to_string(i));
        EXPECT_EQ(got, expected);
    }
}

} // namespace
} // namespace hr
