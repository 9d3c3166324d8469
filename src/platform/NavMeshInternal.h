#pragma once
// What the navigation files (NavMesh*.cpp) share: the baked format's constants and primitives,
// the bake's input, and the ground grid. Engine-layer only: nothing outside them (and their
// tests) includes it.
#include <DetourNavMesh.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/NavMesh.h"
#include "platform/Object.h"

namespace hr {

class NavObstacle;

namespace navmesh {

inline constexpr uint32_t kMagic = 0x4d4e5248; // "HRNM"
inline constexpr uint32_t kFormat = 2;
inline constexpr unsigned char kFirstObstacleArea = 1;
inline constexpr int kObstacleAreaCount = 62; // 1..62; 63 is Recast's plain walkable area
// 4096 tiles of 32 m cover 4 km^2 of track; past that the bake is refused with a message.
inline constexpr int kMaxTiles = 4096;
inline constexpr int kInitialCrowdCapacity = 64;
// Search nodes for whole routes (a 1 km track has a few hundred polygons).
inline constexpr int kQueryNodes = 4096;

struct Hasher {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <class T> void pod(const T& v) { bytes(&v, sizeof v); }
};

inline bool finite(float v) {
    return std::isfinite(v);
}

inline std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Ground is any triangle no steeper than the slope limit, wound either way: a surface is
// declared walkable, so only its slope decides (Recast's own test drops the other winding).
inline bool walkableTriangle(const float* a, const float* b, const float* c, float minNormalY) {
    glm::vec3 e0(b[0] - a[0], b[1] - a[1], b[2] - a[2]), e1(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
    glm::vec3 n = glm::cross(e0, e1);
    float len = glm::length(n);
    return len > 0.0f && std::fabs(n.y) / len > minNormalY;
}

// ---- serialised bake ----
inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putF32(std::vector<uint8_t>& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(out, u);
}
inline void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    bool ok = true;
    uint32_t u32() {
        if (pos + 4 > b.size()) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(b[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }
    uint64_t u64() {
        uint64_t lo = u32(), hi = u32();
        return lo | (hi << 32);
    }
    float f32() {
        uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
};

} // namespace navmesh

struct NavigationSystem::ObstacleShape {
    std::vector<glm::vec2> hull; // x/z, counter-clockwise, widened by the agent radius
    float ymin = 0.0f, ymax = 0.0f;
};

struct NavigationSystem::BakeInput {
    NavBakeSettings settings;
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<ObstacleShape> shapes;
    std::vector<Ref<NavObstacle>> obstacles;
    uint64_t key = 0;
};

// The baked ground triangles in square buckets of x/z, to find the surface under a mesh point.
// A point is tested against the triangles of its bucket; to turn most of them away without a
// test, each bucket is split into kSplit x kSplit cells that list only those of its triangles
// whose bounds reach the cell and that could hold a point of it (long thin triangles along the
// track reach many cells they do not cover), in the bucket's order, so the answer is the bucket's.
struct NavigationSystem::GroundGrid {
    static constexpr float kBucket = 8.0f;
    static constexpr int kSplit = 4;
    static constexpr float kCell = kBucket / float(kSplit); // a power of two: v / kCell is exact
    // A point holds a triangle down to barycentric coordinates of kInside (a little outside it),
    // and while their sum stays within kInsideSum.
    static constexpr float kInside = -1e-4f;
    static constexpr float kInsideSum = 1.0f - kInside;
    // A walkable triangle with what every height query needs worked out once: the terms of its
    // barycentric coordinates in x/z and its x/z bounds, widened by what the coordinates' tolerance
    // admits, which turn most triangles of a cell away with four comparisons.
    struct Triangle {
        glm::vec3 a, b, c;
        float bzcz, cxbx, czaz, axcx, d; // b.z - c.z, c.x - b.x, c.z - a.z, a.x - c.x, determinant
        float x0, x1, z0, z1;
    };
    struct Span {
        uint32_t begin = 0, end = 0; // into cellTriangles
        bool thinned = false;        // those that cannot hold a point of the cell are gone
    };
    // A triangle's barycentric coordinates as affine functions of x/z, for thinning the cells.
    struct Slopes {
        double ux = 0, uz = 0, u0 = 0, vx = 0, vz = 0, v0 = 0;
        double err = 0; // allowance for height()'s float evaluation anywhere in the test bounds
        bool usable = false;
    };
    std::vector<Triangle> triangles;
    std::vector<Slopes> slopes; // one per triangle
    // Buckets bucketX0.. x bucketZ0.., row by row; each is -1 (no ground) or the first of its
    // kSplit * kSplit cells in `cells`.
    int bucketX0 = 0, bucketZ0 = 0, bucketsX = 0, bucketsZ = 0;
    float cellsFrom[2] = {0, 0}, cellsTo[2] = {0, 0}; // the grid's cells in x and z, counted from the origin
    std::vector<int32_t> buckets;
    // Thinned as queries come (see thin): the answers are the same before and after.
    mutable std::vector<Span> cells;
    mutable std::vector<uint32_t> cellTriangles;
    float below = 0.0f, above = 0.0f; // how far the ground may lie under / over the mesh

    // std::floor, without the library call a query would make four times otherwise.
    static float floorOf(float v) {
        if (!(std::fabs(v) < 8388608.0f)) return std::floor(v); // whole already, or not finite
        float t = static_cast<float>(static_cast<int>(v));
        return t > v ? t - 1.0f : t;
    }
    static int cell(float v) { return static_cast<int>(floorOf(v / kBucket)); }
    // The cell column (or row) of v within the bucket whose first cell is `first` (counted from
    // the origin), clamped to the bucket: floor(v / kCell) is the cell a query takes, and, being
    // monotone in v, lists a triangle in the cell of every point inside its bounds.
    static int split(float v, int first) {
        const float s = floorOf(v / kCell) - float(first);
        if (!(s >= 1.0f)) return 0; // NaN too
        if (s >= float(kSplit - 1)) return kSplit - 1;
        return static_cast<int>(s);
    }

    explicit GroundGrid(const BakeInput& in);
    // The highest ground under p within the window; false when there is none.
    bool height(glm::vec3 p, float& y) const;
    // Drops from the cell whose corner is (x, z) the triangles that no point of it could pass the
    // tests of height() with.
    void thin(Span& cell, float x, float z) const;
};

} // namespace hr
