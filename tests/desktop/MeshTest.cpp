// Geometry the renderer draws: primitives face outwards with the engine's clockwise winding, are
// the sizes content assumes, and keep lettering readable; meshes from triangles get sensible
// normals; merged copies keep their winding, normals and metre-based texture coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/MeshBuilder.h"

namespace hr::desktop {
namespace {

glm::vec3 faceNormal(const MeshData& m, size_t tri) {
    const glm::vec3 a = m.vertices[m.indices[tri * 3]].position,
                    b = m.vertices[m.indices[tri * 3 + 1]].position,
                    c = m.vertices[m.indices[tri * 3 + 2]].position;
    return glm::cross(b - a, c - a);
}

struct Bounds {
    glm::vec3 lo{1e9f}, hi{-1e9f};
};
Bounds bounds(const MeshData& m) {
    Bounds b;
    for (auto& v : m.vertices) {
        b.lo = glm::min(b.lo, v.position);
        b.hi = glm::max(b.hi, v.position);
    }
    return b;
}

struct PrimitiveCase {
    Primitive p;
    glm::vec3 size;
};

TEST(Primitives, HaveTheSizesContentAssumesAndFaceOutwards) {
    const PrimitiveCase cases[] = {{Primitive::Cube, {1, 1, 1}},     {Primitive::Sphere, {1, 1, 1}},
                                   {Primitive::Cylinder, {1, 2, 1}}, {Primitive::Capsule, {1, 2, 1}},
                                   {Primitive::Plane, {10, 0, 10}},  {Primitive::Quad, {1, 1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(primitiveName(c.p));
        MeshData m = buildPrimitive(c.p);
        ASSERT_FALSE(m.empty());
        Bounds b = bounds(m);
        glm::vec3 size = b.hi - b.lo, centre = (b.hi + b.lo) * 0.5f;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(size[k], c.size[k], 0.02f) << "axis " << k;
            EXPECT_NEAR(centre[k], 0.0f, 0.02f) << "axis " << k;
        }
        for (size_t t = 0; t < m.triangleCount(); ++t) {
            glm::vec3 n = faceNormal(m, t);
            ASSERT_GT(glm::length(n), 0.0f) << "degenerate triangle " << t;
            // Winding agrees with the stored normals...
            for (int k = 0; k < 3; ++k)
                EXPECT_GT(glm::dot(n, m.vertices[m.indices[t * 3 + k]].normal), 0.0f) << "triangle " << t;
            // ...and, for the solids, points away from the centre.
            if (c.p != Primitive::Plane && c.p != Primitive::Quad) {
                glm::vec3 mid =
                    (m.vertices[m.indices[t * 3]].position + m.vertices[m.indices[t * 3 + 1]].position +
                     m.vertices[m.indices[t * 3 + 2]].position) /
                    3.0f;
                EXPECT_GT(glm::dot(n, mid), 0.0f) << "triangle " << t << " faces inwards";
            }
        }
    }
    EXPECT_GT(glm::dot(buildPrimitive(Primitive::Plane).vertices[0].normal, glm::vec3(0, 1, 0)), 0.99f);
    EXPECT_GT(glm::dot(buildPrimitive(Primitive::Quad).vertices[0].normal, glm::vec3(0, 0, -1)), 0.99f);
}

TEST(Primitives, NamesMapBothWays) {
    for (Primitive p : {Primitive::Cube, Primitive::Sphere, Primitive::Cylinder, Primitive::Capsule,
                        Primitive::Plane, Primitive::Quad, Primitive::Custom})
        EXPECT_EQ(primitiveFromName(primitiveName(p)), p);
    EXPECT_EQ(primitiveFromName("teapot"), Primitive::None);
    EXPECT_TRUE(buildPrimitive(Primitive::None).empty());
}

// Seen from outside, u must grow to the viewer's right on every side face, or the finish banner's
// word comes out mirrored on one side.
TEST(Primitives, CubeSideTexturesReadLeftToRight) {
    MeshData m = buildPrimitive(Primitive::Cube);
    int checked = 0;
    for (size_t t = 0; t < m.triangleCount(); ++t) {
        const Vertex& a = m.vertices[m.indices[t * 3]];
        glm::vec3 n = a.normal;
        if (std::fabs(n.y) > 0.5f) continue;
        // The viewer looks along -n; in the left-handed engine their right is cross(up, -n).
        glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), -n);
        for (int k = 1; k < 3; ++k) {
            const Vertex& b = m.vertices[m.indices[t * 3 + k]];
            float along = glm::dot(b.position - a.position, right);
            float du = b.uv.x - a.uv.x;
            if (std::fabs(along) > 1e-4f) {
                EXPECT_GT(along * du, 0.0f) << "face with normal (" << n.x << ", " << n.z << ") is mirrored";
                ++checked;
            }
            float dv = b.uv.y - a.uv.y, up = b.position.y - a.position.y;
            if (std::fabs(up) > 1e-4f) {
                EXPECT_GT(up * dv, 0.0f) << "upside down";
            }
        }
    }
    EXPECT_GE(checked, 8); // two triangles on each of the four sides
}

TEST(TriangleMeshes, SmoothWhereFlatSharpAtCreases) {
    // A ridge: two faces meeting at 90 degrees along x = 0, plus a flat extension of the left face.
    std::vector<glm::vec3> v = {{-1, 0, 0}, {0, 1, 0}, {-1, 0, 1},  {0, 1, 1},
                                {1, 0, 0},  {1, 0, 1}, {-2, -1, 0}, {-2, -1, 1}};
    std::vector<int> t = {0, 2, 1, 1, 2, 3, 1, 3, 4, 4, 3, 5, 6, 7, 0, 0, 7, 2};
    MeshData m = buildTriangles(v, t, {});
    EXPECT_FALSE(m.closed);
    EXPECT_EQ(m.triangleCount(), 6u);
    // The crease vertices (1 and 3) are split: two normals 90 degrees apart.
    int atRidge = 0;
    for (auto& vert : m.vertices)
        if (std::fabs(vert.position.x) < 1e-6f && std::fabs(vert.position.y - 1) < 1e-6f) ++atRidge;
    EXPECT_GE(atRidge, 4);
    // Corner 0 lies between two coplanar faces: it is shared, not split.
    int atZero = 0;
    for (auto& vert : m.vertices)
        if (glm::length(vert.position - glm::vec3(-1, 0, 0)) < 1e-6f) ++atZero;
    EXPECT_EQ(atZero, 1);
    // Planar texture coordinates when none are given.
    for (auto& vert : m.vertices)
        EXPECT_EQ(vert.uv, glm::vec2(vert.position.x, vert.position.z));
}

TEST(TriangleMeshes, BadIndicesDropTheirTriangleOnly) {
    std::vector<glm::vec3> v = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    MeshData m = buildTriangles(v, {0, 1, 2, 0, 1, 7, 0, -1, 2, 0, 0, 0, 1}, {{0, 0}, {0, 1}, {1, 0}});
    ASSERT_EQ(m.triangleCount(), 1u);
    EXPECT_GT(glm::dot(faceNormal(m, 0), glm::vec3(0, 1, 0)), 0.0f);
    EXPECT_EQ(m.vertices[m.indices[1]].uv, glm::vec2(0, 1));
}

TEST(Merging, KeepsNormalsWindingAndMetreTexturesUnderAnyTransform) {
    MeshData cube = buildPrimitive(Primitive::Cube);
    // A fence board: thin, tall, long, turned and mirrored.
    glm::mat4 board = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0.55f, 20)) *
                      glm::mat4_cast(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0))) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(-0.2f, 1.1f, 12.0f));
    MeshData merged;
    appendTransformed(merged, cube, glm::mat4(1.0f), true);
    appendTransformed(merged, cube, board, true);
    ASSERT_EQ(merged.triangleCount(), 2 * cube.triangleCount());
    glm::vec3 centre(5, 0.55f, 20);
    float maxU = 0;
    for (size_t t = cube.triangleCount(); t < merged.triangleCount(); ++t) {
        glm::vec3 n = faceNormal(merged, t);
        glm::vec3 mid = (merged.vertices[merged.indices[t * 3]].position +
                         merged.vertices[merged.indices[t * 3 + 1]].position +
                         merged.vertices[merged.indices[t * 3 + 2]].position) /
                        3.0f;
        EXPECT_GT(glm::dot(n, mid - centre), 0.0f) << "mirrored copy turned inside out";
        for (int k = 0; k < 3; ++k) {
            const Vertex& v = merged.vertices[merged.indices[t * 3 + k]];
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
            EXPECT_GT(glm::dot(glm::normalize(n), v.normal), 0.99f)
                << "normal not carried by the inverse transpose";
            EXPECT_EQ(v.uvAxes, glm::vec2(-1.0f)) << "baked coordinates must not be scaled again";
            maxU = std::max(maxU, v.uv.x);
        }
    }
    // Along its 12 m length the texture repeats 12 times, not once.
    EXPECT_NEAR(maxU, 12.0f, 1e-3f);
    glm::vec3 s = axisScale(board);
    EXPECT_NEAR(s.x, 0.2f, 1e-5f);
    EXPECT_NEAR(s.y, 1.1f, 1e-5f);
    EXPECT_NEAR(s.z, 12.0f, 1e-4f);
}

} // namespace
} // namespace hr::desktop
