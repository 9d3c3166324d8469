#include "platform/NavMesh.h"
// The ground under the mesh: Recast's voxels lift the mesh above the surfaces it was baked from,
// so positions handed out take the height of the baked surface under a mesh point.
#include <algorithm>
#include <cmath>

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
        auto index = static_cast<uint32_t>(triangles.size());
        Triangle g;
        g.a = {v[0][0], v[0][1], v[0][2]};
        g.b = {v[1][0], v[1][1], v[1][2]};
        g.c = {v[2][0], v[2][1], v[2][2]};
        g.bzcz = g.b.z - g.c.z;
        g.cxbx = g.c.x - g.b.x;
        g.czaz = g.c.z - g.a.z;
        g.axcx = g.a.x - g.c.x;
        g.d = g.bzcz * g.axcx + g.cxbx * (g.a.z - g.c.z);
        float x0 = std::min({g.a.x, g.b.x, g.c.x}), x1 = std::max({g.a.x, g.b.x, g.c.x});
        float z0 = std::min({g.a.z, g.b.z, g.c.z}), z1 = std::max({g.a.z, g.b.z, g.c.z});
        // Coordinates down to -1e-4 are accepted, which reaches 3e-4 of the extent past the bounds.
        float margin = 1e-3f * std::max(x1 - x0, z1 - z0) + 1e-3f;
        g.x0 = x0 - margin, g.x1 = x1 + margin, g.z0 = z0 - margin, g.z1 = z1 + margin;
        triangles.push_back(g);
        for (int bz = cell(z0); bz <= cell(z1); ++bz)
            for (int bx = cell(x0); bx <= cell(x1); ++bx)
                buckets[key(bx, bz)].push_back(index);
    }
}

bool NavigationSystem::GroundGrid::height(glm::vec3 p, float& y) const {
    auto it = buckets.find(key(cell(p.x), cell(p.z)));
    if (it == buckets.end()) return false;
    bool found = false;
    for (uint32_t t : it->second) {
        const Triangle& g = triangles[t];
        if (p.x < g.x0 || p.x > g.x1 || p.z < g.z0 || p.z > g.z1) continue;
        // Barycentric coordinates in x/z.
        if (std::fabs(g.d) < 1e-12f) continue;
        float u = (g.bzcz * (p.x - g.c.x) + g.cxbx * (p.z - g.c.z)) / g.d;
        float v = (g.czaz * (p.x - g.c.x) + g.axcx * (p.z - g.c.z)) / g.d;
        const float eps = -1e-4f;
        if (u < eps || v < eps || u + v > 1.0f - eps) continue;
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
