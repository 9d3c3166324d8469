/*
 * Finds where a moving sphere first touches the triangles of a static mesh. The constructor bins
 * the triangles by x and z into square cells, kept as one index list with a start offset per cell.
 * A sweep visits the cells under the bounds of its path, skips triangles already stamped by the
 * same query or clear of those bounds, and hands the rest to sweepSphereTriangle. That test tries
 * the face first and falls back to the edges and corners. Hits are appended unsorted, so a caller
 * that wants the earliest contact must compare fractions.
 */
#include "platform/TriangleGrid.h"

#include <algorithm>
#include <cmath>

namespace hr {

namespace {

// The point of triangle (a, b, c) nearest to p (the region walk of Ericson's Real-Time
// Collision Detection, 5.1.5).
glm::vec3 closestOnTriangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    // The corners and edges are ruled out one by one, and only a point above the inside reaches
    // the last lines. With a = (0,0,0), b = (4,0,0), c = (0,0,4) and p = (1,2,-1), d1 = 4, d3 =
    // -12 and vc = -64, so edge ab answers with a + ab * 4/16 = (1,0,0).
    glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    glm::vec3 bp = p - b;
    float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    glm::vec3 cp = p - c;
    float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Smallest t in [0, 1] at which from + delta t lies at `radius` from the point v (entering).
bool sweepPoint(glm::vec3 from, glm::vec3 delta, float radius, glm::vec3 v, float& t) {
    // Solves |m + delta s| = radius for the smaller root, with b as half the usual linear term.
    // From 5 above v, moving 10 down with radius 1: a = 100, b = -50, c = 24, disc = 100, so s =
    // (50 - 10) / 100 = 0.4, which leaves the centre 1 above v.
    glm::vec3 m = from - v;
    float a = glm::dot(delta, delta);
    float b = glm::dot(m, delta);
    float c = glm::dot(m, m) - radius * radius;
    if (a <= 0.0f || b >= 0.0f) return false; // not moving, or moving away
    float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    float s = (-b - std::sqrt(disc)) / a;
    if (s < 0.0f || s > 1.0f) return false;
    t = s;
    return true;
}

// Smallest t in [0, 1] at which from + delta t lies at `radius` from the segment p0-p1, touching
// it between its ends (the ends themselves are the corners' business).
bool sweepEdge(glm::vec3 from, glm::vec3 delta, float radius, glm::vec3 p0, glm::vec3 p1, float& t,
               glm::vec3& at) {
    glm::vec3 e = p1 - p0;
    float ee = glm::dot(e, e);
    if (ee <= 0.0f) return false;
    glm::vec3 m = from - p0;
    // Dropping the parts along the edge turns the problem into a circle around a point, seen down
    // the edge. Motion parallel to the edge leaves a = 0 and can't make a side contact.
    glm::vec3 dPerp = delta - e * (glm::dot(delta, e) / ee);
    glm::vec3 mPerp = m - e * (glm::dot(m, e) / ee);
    float a = glm::dot(dPerp, dPerp);
    float b = glm::dot(mPerp, dPerp);
    float c = glm::dot(mPerp, mPerp) - radius * radius;
    if (a <= 0.0f || b >= 0.0f) return false;
    float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    float s = (-b - std::sqrt(disc)) / a;
    if (s < 0.0f || s > 1.0f) return false;
    // The quadratic treated the edge as an endless line, so a contact beyond either end is
    // rejected here.
    float along = glm::dot(m + delta * s, e) / ee;
    if (along < 0.0f || along > 1.0f) return false;
    t = s;
    at = p0 + e * along;
    return true;
}

} // namespace

bool sweepSphereTriangle(glm::vec3 from, glm::vec3 delta, float radius, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                         SphereSweepHit& hit) {
    glm::vec3 n = glm::cross(b - a, c - a);
    float nl = glm::length(n);
    // Written as a negated test so that a NaN length is refused as well as zero.
    if (!(nl > 0.0f)) return false; // degenerate: no face to touch
    n /= nl;
    glm::vec3 start = closestOnTriangle(from, a, b, c);
    glm::vec3 gap = from - start;
    if (glm::dot(gap, gap) < radius * radius) return false; // buried at the start

    // The normal is turned toward the side the centre starts on, which makes both sides of the
    // triangle solid and side non-negative.
    float side = glm::dot(from - a, n);
    if (side < 0.0f) {
        n = -n;
        side = -side;
    }
    // The face: the sphere's lowest point toward the plane reaches it inside the triangle.
    float approach = glm::dot(delta, n);
    // A centre already nearer to the plane than the radius has passed the face case and can only
    // meet an edge or corner. Otherwise, with side 3, radius 1 and approach -4, t = (3 - 1) / 4 =
    // 0.5.
    if (approach < 0.0f && side >= radius) {
        float t = (side - radius) / -approach;
        if (t <= 1.0f) {
            glm::vec3 p = from + delta * t - n * radius;
            // Inside when the point is its own nearest point of the triangle.
            glm::vec3 q = closestOnTriangle(p, a, b, c);
            glm::vec3 off = q - p;
            // The tolerance grows with the distance from the origin, as float rounding does: 100
            // units out it is 1e-6 squared, or a thousandth of a unit.
            if (glm::dot(off, off) <= 1e-10f * std::max(1.0f, glm::dot(p, p))) {
                hit = {t, p, n, -1};
                return true;
            }
        }
    }
    // Otherwise the first edge or corner it meets.
    float best = 2.0f;
    glm::vec3 at(0.0f);
    const glm::vec3 corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        float t;
        glm::vec3 p;
        if (sweepEdge(from, delta, radius, corners[i], corners[(i + 1) % 3], t, p) && t < best) {
            best = t;
            at = p;
        }
        if (sweepPoint(from, delta, radius, corners[i], t) && t < best) {
            best = t;
            at = corners[i];
        }
    }
    // best still holds its starting 2 when no edge or corner was met.
    if (best > 1.0f) return false;
    glm::vec3 centre = from + delta * best;
    glm::vec3 out = centre - at;
    float ol = glm::length(out);
    // With a zero radius the centre lies on the contact point and gives no direction, so the face
    // normal stands in.
    hit = {best, at, ol > 0.0f ? out / ol : n, -1};
    return true;
}

TriangleGrid::Triangle TriangleGrid::makeTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, int index) {
    return {a, b, c, glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c)), index};
}

TriangleGrid::TriangleGrid(std::vector<Triangle> triangles) : tris_(std::move(triangles)) {
    // Stamp 0 means never visited; query_ is raised before use, so no query carries that number.
    seen_.assign(tris_.size(), 0);
    if (tris_.empty()) {
        cellStart_.assign(2, 0);
        return;
    }
    glm::vec3 lo = tris_[0].lo, hi = tris_[0].hi;
    for (const Triangle& t : tris_) {
        lo = glm::min(lo, t.lo);
        hi = glm::max(hi, t.hi);
    }
    origin_ = {lo.x, lo.z};
    // About as many cells as triangles, none smaller than a metre, at most 2^20 of them.
    float area = std::max((hi.x - lo.x) * (hi.z - lo.z), 1.0f);
    // A 200 by 100 mesh of 5000 triangles gives sqrt(20000 / 5000) = 2, hence 100 by 50 cells.
    cell_ = std::max(1.0f, std::sqrt(area / static_cast<float>(tris_.size())));
    auto cellsAlong = [this](float extent) {
        return std::max(1, static_cast<int>(std::ceil(extent / cell_)));
    };
    // The product is taken in double because two large int counts could overflow.
    while (static_cast<double>(cellsAlong(hi.x - lo.x)) * cellsAlong(hi.z - lo.z) > (1 << 20))
        cell_ *= 2.0f;
    nx_ = cellsAlong(hi.x - lo.x);
    nz_ = cellsAlong(hi.z - lo.z);

    // Two passes: count per cell, then fill (cells in order, triangles ascending within each).
    auto range = [this](const Triangle& t, int& x0, int& x1, int& z0, int& z1) {
        // The clamp matters at the far border: in a 200 wide grid of 2 unit cells, x = 200 gives
        // index 100, which belongs in cell 99.
        x0 = std::clamp(static_cast<int>(std::floor((t.lo.x - origin_.x) / cell_)), 0, nx_ - 1);
        x1 = std::clamp(static_cast<int>(std::floor((t.hi.x - origin_.x) / cell_)), 0, nx_ - 1);
        z0 = std::clamp(static_cast<int>(std::floor((t.lo.z - origin_.y) / cell_)), 0, nz_ - 1);
        z1 = std::clamp(static_cast<int>(std::floor((t.hi.z - origin_.y) / cell_)), 0, nz_ - 1);
    };
    cellStart_.assign(static_cast<size_t>(nx_) * nz_ + 1, 0);
    for (const Triangle& t : tris_) {
        int x0, x1, z0, z1;
        range(t, x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                ++cellStart_[static_cast<size_t>(z) * nx_ + x + 1];
    }
    // Counts were stored one slot late, so the running sum yields start offsets: counts 2, 0, 3
    // sit as 0, 2, 0, 3 and become 0, 2, 2, 5.
    for (size_t i = 1; i < cellStart_.size(); ++i)
        cellStart_[i] += cellStart_[i - 1];
    items_.resize(cellStart_.back());
    // A separate write cursor per cell, so that cellStart_ keeps the offsets the sweeps read.
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (uint32_t i = 0; i < tris_.size(); ++i) {
        int x0, x1, z0, z1;
        range(tris_[i], x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                items_[fill[static_cast<size_t>(z) * nx_ + x]++] = i;
    }
}

void TriangleGrid::sweepSphere(glm::vec3 from, glm::vec3 delta, float radius,
                               std::vector<SphereSweepHit>& hits) const {
    if (tris_.empty()) return;
    glm::vec3 to = from + delta;
    glm::vec3 lo = glm::min(from, to) - glm::vec3(radius), hi = glm::max(from, to) + glm::vec3(radius);
    int x0 = static_cast<int>(std::floor((lo.x - origin_.x) / cell_));
    int x1 = static_cast<int>(std::floor((hi.x - origin_.x) / cell_));
    int z0 = static_cast<int>(std::floor((lo.z - origin_.y) / cell_));
    int z1 = static_cast<int>(std::floor((hi.z - origin_.y) / cell_));
    if (x1 < 0 || z1 < 0 || x0 >= nx_ || z0 >= nz_) return;
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, nx_ - 1);
    z1 = std::min(z1, nz_ - 1);
    if (++query_ == 0) { // wrapped: forget every stamp
        std::fill(seen_.begin(), seen_.end(), 0);
        query_ = 1;
    }
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            size_t cell = static_cast<size_t>(z) * nx_ + x;
            for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                uint32_t i = items_[k];
                // A triangle is listed in each cell its bounds overlap; the stamp keeps it from
                // being tested and reported twice.
                if (seen_[i] == query_) continue;
                seen_[i] = query_;
                const Triangle& t = tris_[i];
                // Cells know nothing of height, so this is where triangles far above or below the
                // path drop out.
                if (t.hi.x < lo.x || t.lo.x > hi.x || t.hi.y < lo.y || t.lo.y > hi.y || t.hi.z < lo.z ||
                    t.lo.z > hi.z)
                    continue;
                SphereSweepHit h;
                if (sweepSphereTriangle(from, delta, radius, t.a, t.b, t.c, h)) {
                    h.triangle = t.index;
                    hits.push_back(h);
                }
            }
        }
}

} // namespace hr
