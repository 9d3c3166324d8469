#pragma once
// Triangle meshes on the CPU: the primitives content names ("cube", "sphere", "cylinder",
// "capsule", "plane", "quad"), meshes given as triangles, and merging transformed copies into one
// buffer. No GL here, so the geometry is tested without a window.
//
// Front faces wind clockwise as seen by the camera (the left-handed convention of the engine), so
// cross(b - a, c - a) points out of the surface.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace hr::desktop {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    // Which local axes (0 x, 1 y, 2 z) u and v run along, so a stretched box keeps square texels:
    // the shader (or baking) multiplies u and v by the object's scale along them. -1: leave as is.
    glm::vec2 uvAxes{-1.0f};
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    // False for meshes of unknown winding (content "mesh" renderers): drawn without culling.
    bool closed = true;

    size_t triangleCount() const { return indices.size() / 3; }
    bool empty() const { return indices.empty(); }
};

enum class Primitive { Cube, Sphere, Cylinder, Capsule, Plane, Quad, Custom, None };

// "cube" -> Cube, ..., "mesh" -> Custom; anything else -> None.
Primitive primitiveFromName(std::string_view name);
const char* primitiveName(Primitive p);

// Unit-sized primitives centred on the origin: cube 1 x 1 x 1, sphere of diameter 1, cylinder and
// capsule 2 tall and 1 across along Y, plane 10 x 10 in X/Z facing +Y, quad 1 x 1 in X/Y facing -Z.
// `detail` scales the number of segments of round shapes (1 = normal).
MeshData buildPrimitive(Primitive p, float detail = 1.0f);

// A mesh given as triangles (a Renderer's "mesh"): flat-shaded where faces meet at a sharp angle,
// smooth where they are nearly flat. Indices outside the vertex list drop that triangle; `uvs` are
// used when there is one per vertex, else planar X/Z coordinates.
MeshData buildTriangles(const std::vector<glm::vec3>& vertices, const std::vector<int>& triangles,
                        const std::vector<glm::vec2>& uvs);

// Appends `src` transformed by `model`. With `metricUv`, texture coordinates that follow local
// axes are multiplied by the object's scale along them (metres of texture, not faces of texture).
void appendTransformed(MeshData& dst, const MeshData& src, const glm::mat4& model, bool metricUv);

// Scale of a world matrix along each of its local axes.
glm::vec3 axisScale(const glm::mat4& model);

} // namespace hr::desktop
