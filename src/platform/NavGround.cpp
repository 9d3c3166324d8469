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
        const float* v[3] = {&in.verts[3 * in.tris[t]], &in.verts[3 * in.tris[t + 1]],
                             &in.verts[3 * in.tris[t + 2]]};
        if (!walkableTriangle(v[0], v[1], v[2], minNormalY)) continue;
        auto index = static_cast<uint32_t>(corners.size() / 3);
        float x0 = v[0][0], x1 = v[0][0], z0 = v[0][2], z1 = v[0][2];
        for (auto* p : v) {
            corners.emplace_back(p[0], p[1], p[2]);
            x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[2]),
            z1 = std::max(z1, p[2]);
        }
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
        const glm::vec3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
        // Barycentric coordinates in x/z.
        float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        if (std::fabs(d) < 1e-12f) continue;
        float u = ((b.z - c.z) * (p.x - c.x) + (c.x - b.x) * (p.z - c.z)) / d;
        float v = ((c.z - a.z) * (p.x - c.x) + (a.x - c.x) * (p.z - c.z)) / d;
        const float eps = -1e-4f;
        if (u < eps || v < eps || u + v > 1.0f - eps) continue;
        float h = u * a.y + v * b.y + (1.0f - u - v) * c.y;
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
