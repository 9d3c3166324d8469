#pragma once
// The triangles of a static mesh in world space, binned on a grid over the ground plane, and the
// exact time of first contact of a moving sphere with them.
//
// The ground probe casts a short sphere down once per physics tick; Bullet's convex sweep
// against a triangle mesh costs ~9k instructions a triangle (conservative advancement), where a
// swept sphere against a triangle has a closed form: first contact with the triangle's face, one
// of its edges (a cylinder) or one of its corners (a sphere). Plain float arithmetic in a fixed
// order, so the same inputs give the same bits on every run.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace hr {

struct SphereSweepHit {
    float fraction = 1.0f;  // of the sweep, in [0, 1]
    glm::vec3 point{0.0f};  // on the triangle
    glm::vec3 normal{0.0f}; // unit, from the triangle toward the sphere's centre at contact
    int triangle = -1;
};

// First contact of a sphere of `radius` whose centre moves from `from` by `delta` with the
// triangle (a, b, c), either side. False when it never touches within the sweep, and when the
// sphere already overlaps the triangle at `from` (it is buried: no contact to report).
bool sweepSphereTriangle(glm::vec3 from, glm::vec3 delta, float radius, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                         SphereSweepHit& hit);

class TriangleGrid {
public:
    struct Triangle {
        glm::vec3 a, b, c;
        glm::vec3 lo, hi; // bounds
        int index;        // the mesh's own triangle index
    };

    // World-space triangles; the grid's cells adapt to the mesh's extent.
    explicit TriangleGrid(std::vector<Triangle> triangles);

    // Every contact of the sweep with the triangles near its path (each triangle once), appended.
    void sweepSphere(glm::vec3 from, glm::vec3 delta, float radius, std::vector<SphereSweepHit>& hits) const;

    size_t triangleCount() const { return tris_.size(); }
    static Triangle makeTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, int index);

private:
    std::vector<Triangle> tris_;
    glm::vec2 origin_{0.0f}; // x, z of the grid's corner
    float cell_ = 4.0f;
    int nx_ = 1, nz_ = 1;
    std::vector<uint32_t> cellStart_;    // nx * nz + 1 offsets into items_
    std::vector<uint32_t> items_;        // triangle indices, ascending within a cell
    mutable std::vector<uint32_t> seen_; // per triangle: the query that last visited it
    mutable uint32_t query_ = 0;
};

} // namespace hr
