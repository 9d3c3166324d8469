#include "platform/NavMesh.h"
// The ground under the mesh: Recast's voxels lift the mesh above the surfaces it was baked from,
// so positions handed out take the height of the baked surface under a mesh point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/NavMeshInternal.h"

namespace hr {

using namespace navmesh;

namespace {

NavigationSystem::GroundGrid::Slopes slopesOf(const NavigationSystem::GroundGrid::Triangle& g) {
    NavigationSystem::GroundGrid::Slopes s;
    const double d = g.d;
    s.ux = g.bzcz / d, s.uz = g.cxbx / d, s.vx = g.czaz / d, s.vz = g.axcx / d;
    s.u0 = -(s.ux * g.c.x + s.uz * g.c.z), s.v0 = -(s.vx * g.c.x + s.vz * g.c.z);
    // The float evaluation of a coordinate stays within a small multiple of 2^-24 of the sum of its
    // terms' sizes (each at most its slope times the bounds' extent, as c lies inside them) plus
    // its own size; 1e-5 is forty times that.
    const double w = double(g.x1) - double(g.x0) + 1.0, h = double(g.z1) - double(g.z0) + 1.0;
    s.err = 1e-5 * 2.0 * ((std::fabs(s.ux) + std::fabs(s.vx)) * w + (std::fabs(s.uz) + std::fabs(s.vz)) * h) +
            1e-6;
    s.usable = std::fabs(g.d) >= 1e-12f && std::isfinite(s.u0) && std::isfinite(s.v0) && std::isfinite(s.err);
    return s;
}

// Whether a point of the box [x0, x1] x [z0, z1] could get through height()'s tests of g in
// float arithmetic. Only a proven "no" leaves a triangle out of a cell, so the answer of every
// query stays the one of the whole list: each coordinate is affine in the point, so over the box
// it lies within its value at the centre plus or minus its spread, give or take the allowance.
bool mayHold(const NavigationSystem::GroundGrid::Triangle& g, const NavigationSystem::GroundGrid::Slopes& s,
             double x0, double x1, double z0, double z1) {
    using Grid = NavigationSystem::GroundGrid;
    if (std::fabs(g.d) < 1e-12f) return false; // the query never takes it
    if (!s.usable) return true;
    x0 = std::max(x0, double(g.x0)), x1 = std::min(x1, double(g.x1));
    z0 = std::max(z0, double(g.z0)), z1 = std::min(z1, double(g.z1));
    if (x0 > x1 || z0 > z1) return false; // turned away by its bounds
    const double cx = 0.5 * (x0 + x1), hx = 0.5 * (x1 - x0), cz = 0.5 * (z0 + z1), hz = 0.5 * (z1 - z0);
    const double u = s.ux * cx + s.uz * cz + s.u0,
                 uSpread = std::fabs(s.ux) * hx + std::fabs(s.uz) * hz + s.err;
    const double v = s.vx * cx + s.vz * cz + s.v0,
                 vSpread = std::fabs(s.vx) * hx + std::fabs(s.vz) * hz + s.err;
    if (u + uSpread < double(Grid::kInside) || v + vSpread < double(Grid::kInside)) return false;
    // u + v is rounded once more, well within the allowance at 1e-6.
    if (u - uSpread + v - vSpread - 1e-6 > double(Grid::kInsideSum)) return false;
    return true;
}

} // namespace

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
    cellsFrom[0] = float(bucketX0 * kSplit), cellsTo[0] = float((bucketX0 + bucketsX) * kSplit);
    cellsFrom[1] = float(bucketZ0 * kSplit), cellsTo[1] = float((bucketZ0 + bucketsZ) * kSplit);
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
        slopes.push_back(slopesOf(g));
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
            const int cx = (bx + bucketX0) * kSplit, cz = (bz + bucketZ0) * kSplit;
            reach.clear();
            for (uint32_t k = start[b]; k < start[b + 1]; ++k) {
                const Triangle& g = triangles[inBucket[k]];
                reach.push_back({split(g.x0, cx), split(g.x1, cx), split(g.z0, cz), split(g.z1, cz)});
            }
            for (int sz = 0; sz < kSplit; ++sz)
                for (int sx = 0; sx < kSplit; ++sx) {
                    Span span;
                    span.begin = static_cast<uint32_t>(cellTriangles.size());
                    for (size_t k = 0; k < reach.size(); ++k)
                        if (reach[k].x0 <= sx && sx <= reach[k].x1 && reach[k].z0 <= sz && sz <= reach[k].z1)
                            cellTriangles.push_back(inBucket[start[b] + k]);
                    span.end = static_cast<uint32_t>(cellTriangles.size());
                    // Two or more are thinned at the cell's first query (a lone one costs a
                    // query one test either way); most cells of a level are never asked.
                    span.thinned = span.end - span.begin < 2;
                    cells.push_back(span);
                }
        }
}

bool NavigationSystem::GroundGrid::height(glm::vec3 p, float& y) const {
    // The cell, counted from the origin, checked against the grid before it becomes an index; its
    // bucket is the one cell() finds (floor(floor(v / 2) / 4) is floor(v / 8), each division exact).
    const float fx = floorOf(p.x / kCell), fz = floorOf(p.z / kCell);
    if (!(fx >= cellsFrom[0] && fx < cellsTo[0] && fz >= cellsFrom[1] && fz < cellsTo[1])) return false;
    // Both at least 0 now: whole cells from the grid's corner.
    const unsigned ix = unsigned(static_cast<int>(fx - cellsFrom[0])),
                   iz = unsigned(static_cast<int>(fz - cellsFrom[1]));
    const int32_t first = buckets[size_t(iz / kSplit) * size_t(bucketsX) + size_t(ix / kSplit)];
    if (first < 0) return false;
    Span& cell = cells[size_t(first) + size_t((iz % kSplit) * kSplit + ix % kSplit)];
    if (!cell.thinned) thin(cell, fx * kCell, fz * kCell);
    const Span span = cell;
    bool found = false;
    for (uint32_t i = span.begin; i < span.end; ++i) {
        const Triangle& g = triangles[cellTriangles[i]];
        if (p.x < g.x0 || p.x > g.x1 || p.z < g.z0 || p.z > g.z1) continue;
        // Barycentric coordinates in x/z.
        if (std::fabs(g.d) < 1e-12f) continue;
        float u = (g.bzcz * (p.x - g.c.x) + g.cxbx * (p.z - g.c.z)) / g.d;
        if (u < kInside) continue;
        float v = (g.czaz * (p.x - g.c.x) + g.axcx * (p.z - g.c.z)) / g.d;
        if (v < kInside || u + v > kInsideSum) continue;
        float h = u * g.a.y + v * g.b.y + (1.0f - u - v) * g.c.y;
        if (h > p.y + above || h < p.y - below) continue;
        if (!found || h > y) y = h;
        found = true;
    }
    return found;
}

void NavigationSystem::GroundGrid::thin(Span& cell, float x, float z) const {
    // The cell's box, with room to spare: a query's point lies in [x, x + kCell) x [z, z + kCell).
    const float pad = 0.01f + 1e-5f * std::max(std::fabs(x), std::fabs(z));
    const double x0 = x - pad, x1 = x + kCell + pad, z0 = z - pad, z1 = z + kCell + pad;
    // Those that stay keep their order, so the highest of several equal heights is still the first.
    auto from = cellTriangles.begin() + cell.begin, to = cellTriangles.begin() + cell.end;
    auto kept = std::remove_if(from, to,
                               [&](uint32_t t) { return !mayHold(triangles[t], slopes[t], x0, x1, z0, z1); });
    cell.end = static_cast<uint32_t>(kept - cellTriangles.begin());
    cell.thinned = true;
}

glm::vec3 NavigationSystem::onGround(glm::vec3 meshPoint) const {
    float y = 0.0f;
    if (ground_ && ground_->height(meshPoint, y)) meshPoint.y = y;
    return meshPoint;
}

} // namespace hr
