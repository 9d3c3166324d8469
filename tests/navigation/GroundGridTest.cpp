// The ground grid against the search it stands for: every walkable triangle tried in turn. The
// grid only leaves out triangles that cannot hold the point, so the height (and whether there is
// one) must be the same to the bit, on a soup of triangles that gives its shortcuts a hard time:
// long slivers along a curved track, a second layer above it, tiny and needle-thin triangles, and
// points right on the edges of triangles, cells and buckets, on both sides of the origin.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/NavMeshInternal.h"

namespace hr::test {
namespace {

using Grid = NavigationSystem::GroundGrid;

struct Rng {
    uint64_t s = 0x9e3779b97f4a7c15ull;
    float unit() { // [0, 1)
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return static_cast<float>(s >> 40) / 16777216.0f;
    }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
};

struct Soup {
    NavigationSystem::BakeInput in;
    void add(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        for (glm::vec3 v : {a, b, c}) {
            in.tris.push_back(static_cast<int>(in.verts.size() / 3));
            in.verts.insert(in.verts.end(), {v.x, v.y, v.z});
        }
    }
};

// The highest triangle under p within the window, every triangle tried: the grid's rule written
// plainly (the same float operations, so the same bits), without buckets, cells or bounds.
bool fullSearch(const NavigationSystem::BakeInput& in, const Grid& grid, glm::vec3 p, float& y) {
    const float minNormalY = std::cos(in.settings.maxSlope * math::kDeg2Rad);
    bool found = false;
    for (size_t t = 0; t + 2 < in.tris.size(); t += 3) {
        auto corner = [&](size_t i) { return &in.verts[3 * static_cast<size_t>(in.tris[i])]; };
        const float* v[3] = {corner(t), corner(t + 1), corner(t + 2)};
        if (!navmesh::walkableTriangle(v[0], v[1], v[2], minNormalY)) continue;
        glm::vec3 a(v[0][0], v[0][1], v[0][2]), b(v[1][0], v[1][1], v[1][2]), c(v[2][0], v[2][1], v[2][2]);
        float bzcz = b.z - c.z, cxbx = c.x - b.x, czaz = c.z - a.z, axcx = a.x - c.x;
        float d = bzcz * axcx + cxbx * (a.z - c.z);
        if (std::fabs(d) < 1e-12f) continue;
        const float eps = -1e-4f;
        float u = (bzcz * (p.x - c.x) + cxbx * (p.z - c.z)) / d;
        if (u < eps) continue;
        float w = (czaz * (p.x - c.x) + axcx * (p.z - c.z)) / d;
        if (w < eps || u + w > 1.0f - eps) continue;
        float h = u * a.y + w * b.y + (1.0f - u - w) * c.y;
        if (h > p.y + grid.above || h < p.y - grid.below) continue;
        if (!found || h > y) y = h;
        found = true;
    }
    return found;
}

Soup hardSoup() {
    Soup s;
    Rng r;
    // A curved track of long thin quads (each cut in two), 20 m wide, around the origin.
    const int steps = 60;
    for (int i = 0; i < steps; ++i) {
        auto at = [](int k, float side) {
            float t = 0.05f * static_cast<float>(k);
            glm::vec3 centre(60.0f * std::sin(t) - 30.0f, 0.3f * std::sin(3.0f * t),
                             60.0f * std::cos(t) - 20.0f);
            glm::vec3 out(std::sin(t), 0.0f, std::cos(t));
            return centre + out * side;
        };
        glm::vec3 a = at(i, -10.0f), b = at(i, 10.0f), c = at(i + 1, -10.0f), d = at(i + 1, 10.0f);
        s.add(a, b, c);
        s.add(b, d, c);
    }
    // A ramp above part of it, close enough in height that both layers fall in one window.
    s.add({-5, 0.5f, -5}, {5, 0.9f, -5}, {-5, 0.5f, 9});
    s.add({5, 0.9f, -5}, {5, 0.9f, 9}, {-5, 0.5f, 9});
    // Small, needle-thin and nearly flat-on-edge triangles scattered over the area.
    for (int i = 0; i < 400; ++i) {
        glm::vec3 a(r.range(-80, 80), r.range(-0.5f, 0.5f), r.range(-90, 70));
        float size = i % 3 == 0 ? r.range(0.01f, 0.3f) : r.range(0.5f, 12.0f);
        glm::vec3 b = a + glm::vec3(r.range(-size, size), r.range(-0.2f, 0.2f), r.range(-size, size));
        glm::vec3 c = i % 4 == 0
                          ? a + (b - a) * 0.5f + glm::vec3(1e-3f, 0.0f, -1e-3f) // a needle
                          : a + glm::vec3(r.range(-size, size), r.range(-0.2f, 0.2f), r.range(-size, size));
        s.add(a, b, c);
    }
    return s;
}

TEST(GroundGrid, GivesTheFullSearchsHeightToTheBit) {
    Soup soup = hardSoup();
    Grid grid(soup.in);
    Rng r;
    std::vector<glm::vec2> spots;
    // Inside each triangle, on its edges and just either side of them.
    const auto& v = soup.in.verts;
    for (size_t t = 0; t + 2 < soup.in.tris.size(); t += 3) {
        glm::vec2 c[3];
        for (int k = 0; k < 3; ++k) {
            size_t i = 3 * static_cast<size_t>(soup.in.tris[t + k]);
            c[k] = {v[i], v[i + 2]};
        }
        for (int k = 0; k < 3; ++k)
            for (float f : {0.0f, 0.3f, 0.5f, 1.0f})
                for (float off : {-1e-3f, -1e-5f, 0.0f, 1e-5f, 1e-3f}) {
                    glm::vec2 e = c[(k + 1) % 3] - c[k];
                    glm::vec2 n = glm::vec2(-e.y, e.x) * off;
                    spots.push_back(c[k] + e * f + n);
                }
        for (int k = 0; k < 4; ++k) {
            float a = r.unit(), b = r.unit() * (1.0f - a);
            spots.push_back(c[0] + (c[1] - c[0]) * a + (c[2] - c[0]) * b);
        }
    }
    // Every metre across (taking in the cell lines, every 2 m, and the bucket lines), and anywhere.
    for (int i = -90; i <= 90; ++i)
        for (float off : {-1e-4f, 0.0f, 1e-4f}) {
            float line = static_cast<float>(i) + off;
            for (int k = 0; k < 20; ++k) {
                spots.push_back({line, r.range(-95, 75)});
                spots.push_back({r.range(-90, 90), line});
            }
        }
    for (int k = 0; k < 20000; ++k)
        spots.push_back({r.range(-90, 90), r.range(-95, 75)});

    size_t checked = 0, grounded = 0, wrong = 0;
    std::string first;
    for (glm::vec2 q : spots)
        for (float y0 : {-1.4f, -0.6f, 0.0f, 0.2f, 0.45f, 0.8f, 1.3f}) {
            glm::vec3 p(q.x, y0 + r.range(-0.1f, 0.1f), q.y);
            float want = 0.0f, got = 0.0f;
            bool wantFound = fullSearch(soup.in, grid, p, want);
            bool gotFound = grid.height(p, got);
            ++checked;
            grounded += wantFound ? 1 : 0;
            bool same = wantFound == gotFound &&
                        (!wantFound || std::bit_cast<uint32_t>(want) == std::bit_cast<uint32_t>(got));
            if (!same && wrong++ == 0)
                first = "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                        "): full search " + (wantFound ? std::to_string(want) : "none") + ", grid " +
                        (gotFound ? std::to_string(got) : "none");
        }
    EXPECT_EQ(wrong, 0u) << "of " << checked << "; first at " << first;
    // The fixture must put a good share of the points on ground, or it shows nothing.
    EXPECT_GT(grounded, checked / 6);
}

} // namespace
} // namespace hr::test
