#include "platform/NavMesh.h"
// The ground under the mesh: Recast's voxels lift the mesh above the surfaces it was baked from,
// so positions handed out take the height of the baked surface under a mesh point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/NavMeshInternal.h"

namespace hr {

using namespace navmesh;

NavigationSystem::GroundGrid::GroundGrid(const BakeInput& in) {
    const float minNormalY = std::cos(in.settings.maxSlope * math::kDeg2Rad);
    // The mesh lies 1 to 2 cell heights above the voxel tops, and its detail up to one more
    // off; a step of maxClimb may hide under it at a ledge.
    below = 3.0f * in.settings.cellHeight + in.settings.maxClimb;
    above = in.settings.cellHeight;
    for (size_t t = 0; t + 2 < in.tris.size(); t += 3) {
        auto corner = [&](size_t i) { return &in.verts[3 * static_cast<size_t>(in.tris[i])]; };
        const float* v[3] = {corner(t), corner(t + 1), corner(t + 2)};
        if (!walkableTriangle(v[0], v[1], v[2], minNormalY)) continue;
        Triangle g;
        g.a = {v[0][0], v[0][1], v[0][2]};
        g.b = {v[1][0], v[1][1], v[1][2]};
        g.c = {v[2][0], v[2][1], v[2][2]};
        g.bzcz = g.b.z - g.c.z;
        g.cxbx = g.c.x - g.b.x;
        g.czaz = g.c.z - g.a.z;
        g.axcx = g.a.x - g.c.x;
        g.d = g.bzcz * g.axcx + g.cxbx * (g.a.z - g.c.z);
        g.x0 = std::min({g.a.x, g.b.x, g.c.x}), g.x1 = std::max({g.a.x, g.b.x, g.c.x});
        g.z0 = std::min({g.a.z, g.b.z, g.c.z}), g.z1 = std::max({g.a.z, g.b.z, g.c.z});
        triangles.push_back(g);
    }
    if (triangles.empty()) return;
    // A triangle belongs to the buckets its bounds touch; the test bounds are wider.
    bucketX0 = bucketZ0 = std::numeric_limits<int>::max();
    int bx1 = std::numeric_limits<int>::min(), bz1 = bx1;
    for (const Triangle& g : triangles) {
        bucketX0 = std::min(bucketX0, cell(g.x0)), bx1 = std::max(bx1, cell(g.x1));
        bucketZ0 = std::min(bucketZ0, cell(g.z0)), bz1 = std::max(bz1, cell(g.z1));
    }
    bucketsX = bx1 - bucketX0 + 1;
    bucketsZ = bz1 - bucketZ0 + 1;
    // Each bucket's triangles in triangle order, counted first and then laid out in one array.
    const size_t bucketCount = size_t(bucketsX) * size_t(bucketsZ);
    auto eachBucket = [&](const Triangle& g, auto&& use) {
        for (int bz = cell(g.z0); bz <= cell(g.z1); ++bz)
            for (int bx = cell(g.x0); bx <= cell(g.x1); ++bx)
                use(size_t(bz - bucketZ0) * size_t(bucketsX) + size_t(bx - bucketX0));
    };
    std::vector<uint32_t> start(bucketCount + 1, 0);
    for (const Triangle& g : triangles)
        eachBucket(g, [&](size_t b) { ++start[b + 1]; });
    for (size_t b = 0; b < bucketCount; ++b)
        start[b + 1] += start[b];
    std::vector<uint32_t> inBucket(start[bucketCount]), fill(start.begin(), start.end() - 1);
    for (size_t t = 0; t < triangles.size(); ++t)
        eachBucket(triangles[t], [&](size_t b) { inBucket[fill[b]++] = static_cast<uint32_t>(t); });
    for (Triangle& g : triangles) {
        // Coordinates down to -1e-4 are accepted, which reaches 3e-4 of the extent past the bounds.
        float margin = 1e-3f * std::max(g.x1 - g.x0, g.z1 - g.z0) + 1e-3f;
        g.x0 -= margin, g.x1 += margin, g.z0 -= margin, g.z1 += margin;
    }
    buckets.assign(bucketCount, -1);
    struct Reach {
        int x0, x1, z0, z1; // the cells of its bucket a triangle's test bounds reach
    };
    std::vector<Reach> reach;
    for (int bz = 0; bz < bucketsZ; ++bz)
        for (int bx = 0; bx < bucketsX; ++bx) {
            const size_t b = size_t(bz) * size_t(bucketsX) + size_t(bx);
            if (start[b] == start[b + 1]) continue;
            buckets[b] = static_cast<int32_t>(cells.size());
            const float ox = float(bx + bucketX0) * kBucket, oz = float(bz + bucketZ0) * kBucket;
            reach.clear();
            for (uint32_t k = start[b]; k < start[b + 1]; ++k) {
                const Triangle& g = triangles[inBucket[k]];
                reach.push_back({split(g.x0, ox), split(g.x1, ox), split(g.z0, oz), split(g.z1, oz)});
            }
            for (int sz = 0; sz < kSplit; ++sz)
                for (int sx = 0; sx < kSplit; ++sx) {
                    Span span;
                    span.begin = static_cast<uint32_t>(cellTriangles.size());
                    for (size_t k = 0; k < reach.size(); ++k)
                        if (reach[k].x0 <= sx && sx <= reach[k].x1 && reach[k].z0 <= sz && sz <= reach[k].z1)
                            cellTriangles.push_back(inBucket[start[b] + k]);
                    span.end = static_cast<uint32_t>(cellTriangles.size());
                    cells.push_back(span);
                }
        }
}

bool NavigationSystem::GroundGrid::height(glm::vec3 p, float& y) const {
    // The bucket as cell() finds it, checked against the grid before it becomes an index.
    const float fx = floorOf(p.x / kBucket), fz = floorOf(p.z / kBucket);
    if (!(fx >= float(bucketX0) && fx < float(bucketX0 + bucketsX) && fz >= float(bucketZ0) &&
          fz < float(bucketZ0 + bucketsZ)))
        return false;
    const int bx = static_cast<int>(fx) - bucketX0, bz = static_cast<int>(fz) - bucketZ0;
    const int32_t first = buckets[size_t(bz) * size_t(bucketsX) + size_t(bx)];
    if (first < 0) return false;
    const Span span =
        cells[size_t(first) + size_t(split(p.z, fz * kBucket) * kSplit + split(p.x, fx * kBucket))];
    bool found = false;
    for (uint32_t i = span.begin; i < span.end; ++i) {
        const Triangle& g = triangles[cellTriangles[i]];
        if (p.x < g.x0 || p.x > g.x1 || p.z < g.z0 || p.z > g.z1) continue;
        // Barycentric coordinates in x/z.
        if (std::fabs(g.d) < 1e-12f) continue;
        const float eps = -1e-4f;
        float u = (g.bzcz * (p.x - g.c.x) + g.cxbx * (p.z - g.c.z)) / g.d;
        if (u < eps) continue;
        float v = (g.czaz * (p.x - g.c.x) + g.axcx * (p.z - g.c.z)) / g.d;
        if (v < eps || u + v > 1.0f - eps) continue;
        float h = u * g.a.y + v * g.b.y + (1.0f - u - v) * g.c.y;
        if (h > p.y + above || h < p.y - below) continue;
        if (!found || h > y) y = h;
        found = true;
    }
    return found;
}

glm::vec3 NavigationSystem::onGround(glm::vec3 meshPoint) const {
    float y = 0.0f;
    if (ground_ && ground_->height(meshPoint, y)) meshPoint.y = y;
    return meshPoint;
}

} // namespace hr
