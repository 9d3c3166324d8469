/*
 * Builds vertex and index lists for the primitive shapes and for supplied triangles, and merges a
 * transformed mesh into another. buildPrimitive picks a shape function, and these add their points
 * through addVertex and their faces through addTriangle, which settles the winding. Vertices carry
 * in uvAxes the local axis (0 to 2) that u and v are measured along, or -1 for none.
 * appendTransformed uses that to stretch texture coordinates with the model's scale.
 */
#include "desktop/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace hr::desktop {

namespace {

constexpr float kTwoPi = 6.28318530718f;

uint32_t addVertex(MeshData& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv, glm::vec2 axes) {
    m.vertices.push_back({p, n, uv, axes});
    return static_cast<uint32_t>(m.vertices.size() - 1);
}

// Adds triangle a, b, c so that it faces along `outward`.
void addTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c, glm::vec3 outward) {
    // The cross product gives the side the triangle faces. If it points against `outward`, two
    // corners are swapped, so callers may pass them in either order.
    glm::vec3 pa = m.vertices[a].position, pb = m.vertices[b].position, pc = m.vertices[c].position;
    if (glm::dot(glm::cross(pb - pa, pc - pa), outward) < 0.0f) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

int axisOf(glm::vec3 v) {
    // The axis a direction mostly follows, whatever its sign: (0, 0, -1) gives 2. A tie goes to
    // the earlier axis.
    glm::vec3 a = glm::abs(v);
    return a.x >= a.y && a.x >= a.z ? 0 : (a.y >= a.z ? 1 : 2);
}

void addFace(MeshData& m, glm::vec3 n, glm::vec3 u, glm::vec3 v) {
    // For the +X face u is Z and v is Y, so the axes are (2, 1). A face has four vertices of its
    // own, because its flat normal cannot be shared with a neighbour.
    glm::vec2 axes(float(axisOf(u)), float(axisOf(v)));
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            // Corners come out in the order (-u, -v), (+u, -v), (-u, +v), (+u, +v), which the two
            // triangles below rely on.
            float su = i ? 0.5f : -0.5f, sv = j ? 0.5f : -0.5f;
            addVertex(m, n * 0.5f + u * su + v * sv, n, {float(i), float(j)}, axes);
        }
    addTriangle(m, base, base + 2, base + 1, n);
    addTriangle(m, base + 1, base + 2, base + 3, n);
}

MeshData cube() {
    MeshData m;
    const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // u runs to the right as each face is seen from outside, so lettering reads the right way.
    addFace(m, x, z, y);
    addFace(m, -x, -z, y);
    addFace(m, z, -x, y);
    addFace(m, -z, x, y);
    addFace(m, y, x, z);
    addFace(m, -y, x, -z);
    return m;
}

// A ring-and-segment surface of revolution around Y: `profile` gives (radius, y) from bottom to top.
void addLathe(MeshData& m, const std::vector<glm::vec2>& profile, const std::vector<glm::vec2>& normals2,
              int segments, bool angularV) {
    // `normals2` pairs with `profile`, as (outward, y) for each ring. At least two rings are
    // needed. With `angularV`, u and v both run from 0 to 1 and are not scaled later; without it
    // they are lengths in local units.
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    int rings = static_cast<int>(profile.size());
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            // `s` runs up to and including `segments`: the last column repeats the first position,
            // so u can reach its end value at the seam instead of jumping back to 0 within one
            // strip.
            float a = kTwoPi * float(s) / float(segments);
            glm::vec3 dir(std::sin(a), 0.0f, std::cos(a));
            glm::vec3 p = dir * profile[r].x + glm::vec3(0, profile[r].y, 0);
            glm::vec3 n = glm::normalize(dir * normals2[r].x + glm::vec3(0, normals2[r].y, 0));
            float u = float(s) / float(segments);
            // The profiles used without `angularV` span y from -1 to 1, so v runs from 0 to 2.
            float v = angularV ? float(r) / float(rings - 1) : profile[r].y + 1.0f;
            // u around the circumference of a unit-diameter circle, in local units.
            addVertex(m, p, n, {angularV ? u : u * 3.14159265f, v},
                      angularV ? glm::vec2(-1.0f) : glm::vec2(0.0f, 1.0f));
        }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // A ring holds segments + 1 vertices. With 16 segments, ring 1 and s 2 give a = base +
            // 19 and c, straight above it, = base + 36.
            uint32_t a = base + r * (segments + 1) + s, b = a + 1, c = a + (segments + 1), d = c + 1;
            glm::vec3 centre = (m.vertices[a].position + m.vertices[d].position) * 0.5f;
            glm::vec3 out = m.vertices[a].normal + m.vertices[d].normal;
            // Opposite normals cancel out; the direction from the origin then stands in for them.
            if (glm::length(out) < 1e-6f) out = centre;
            // Degenerate triangles at the poles are skipped.
            if (glm::length(m.vertices[a].position - m.vertices[b].position) > 1e-6f)
                addTriangle(m, a, b, c, out);
            // At a top pole c and d coincide and this triangle goes; at a bottom pole a and b
            // coincide and the one before it goes.
            if (glm::length(m.vertices[c].position - m.vertices[d].position) > 1e-6f)
                addTriangle(m, b, d, c, out);
        }
}

void addDisc(MeshData& m, float y, float radius, int segments, glm::vec3 n) {
    // The rim gets its own vertices rather than the side's, so the edge of a cylinder stays sharp.
    // The texture lies flat across X and Z, with its middle at the centre.
    uint32_t centre = addVertex(m, {0, y, 0}, n, {0.5f, 0.5f}, {0.0f, 2.0f});
    uint32_t first = static_cast<uint32_t>(m.vertices.size());
    for (int s = 0; s <= segments; ++s) {
        float a = kTwoPi * float(s) / float(segments);
        glm::vec3 p(std::sin(a) * radius, y, std::cos(a) * radius);
        addVertex(m, p, n, {p.x + 0.5f, p.z + 0.5f}, {0.0f, 2.0f});
    }
    for (int s = 0; s < segments; ++s)
        addTriangle(m, centre, first + s, first + s + 1, n);
}

MeshData sphere(int segments, int rings) {
    MeshData m;
    std::vector<glm::vec2> prof, nrm;
    for (int r = 0; r <= rings; ++r) {
        // Latitude goes from -90 to 90 degrees in `rings` steps, which makes rings + 1 profile
        // points, the first and last being the poles.
        float lat = -1.5707963f + 3.14159265f * float(r) / float(rings);
        prof.push_back({0.5f * std::cos(lat), 0.5f * std::sin(lat)});
        nrm.push_back({std::cos(lat), std::sin(lat)});
    }
    addLathe(m, prof, nrm, segments, true);
    return m;
}

MeshData cylinder(int segments) {
    MeshData m;
    // Two rings with level normals make a side of diameter 1 and height 2.
    addLathe(m, {{0.5f, -1.0f}, {0.5f, 1.0f}}, {{1, 0}, {1, 0}}, segments, false);
    addDisc(m, 1.0f, 0.5f, segments, {0, 1, 0});
    addDisc(m, -1.0f, 0.5f, segments, {0, -1, 0});
    return m;
}

MeshData capsule(int segments, int capRings) {
    MeshData m;
    std::vector<glm::vec2> prof, nrm;
    // The lower half sphere is centred at y -0.5 and the upper at 0.5, so the whole reaches from
    // -1 to 1. Both loops include their equator; the strip between those two rings is the straight
    // side.
    for (int r = 0; r <= capRings; ++r) {
        float lat = -1.5707963f + 1.5707963f * float(r) / float(capRings);
        prof.push_back({0.5f * std::cos(lat), -0.5f + 0.5f * std::sin(lat)});
        nrm.push_back({std::cos(lat), std::sin(lat)});
    }
    for (int r = 0; r <= capRings; ++r) {
        float lat = 1.5707963f * float(r) / float(capRings);
        prof.push_back({0.5f * std::cos(lat), 0.5f + 0.5f * std::sin(lat)});
        nrm.push_back({std::cos(lat), std::sin(lat)});
    }
    addLathe(m, prof, nrm, segments, false);
    return m;
}

MeshData plane() {
    MeshData m;
    // Ten cells a side, one unit each: 121 vertices and 200 triangles, with the texture running
    // from 0 to 10.
    const int n = 10;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            glm::vec3 p(-5.0f + float(i), 0.0f, -5.0f + float(j));
            addVertex(m, p, {0, 1, 0}, {p.x + 5.0f, p.z + 5.0f}, {0.0f, 2.0f});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            uint32_t a = j * (n + 1) + i, b = a + 1, c = a + (n + 1), d = c + 1;
            addTriangle(m, a, c, b, {0, 1, 0});
            addTriangle(m, b, c, d, {0, 1, 0});
        }
    return m;
}

MeshData quad() {
    MeshData m;
    // One-sided, facing -Z.
    glm::vec3 n(0, 0, -1);
    uint32_t a = addVertex(m, {-0.5f, -0.5f, 0}, n, {0, 0}, {0, 1});
    uint32_t b = addVertex(m, {0.5f, -0.5f, 0}, n, {1, 0}, {0, 1});
    uint32_t c = addVertex(m, {-0.5f, 0.5f, 0}, n, {0, 1}, {0, 1});
    uint32_t d = addVertex(m, {0.5f, 0.5f, 0}, n, {1, 1}, {0, 1});
    addTriangle(m, a, c, b, n);
    addTriangle(m, b, c, d, n);
    return m;
}

} // namespace

Primitive primitiveFromName(std::string_view name) {
    if (name == "cube") return Primitive::Cube;
    if (name == "sphere") return Primitive::Sphere;
    if (name == "cylinder") return Primitive::Cylinder;
    if (name == "capsule") return Primitive::Capsule;
    if (name == "plane") return Primitive::Plane;
    if (name == "quad") return Primitive::Quad;
    if (name == "mesh") return Primitive::Custom;
    // Names are matched exactly, in lower case; an unknown one gives None.
    return Primitive::None;
}

const char* primitiveName(Primitive p) {
    switch (p) {
    case Primitive::Cube:
        return "cube";
    case Primitive::Sphere:
        return "sphere";
    case Primitive::Cylinder:
        return "cylinder";
    case Primitive::Capsule:
        return "capsule";
    case Primitive::Plane:
        return "plane";
    case Primitive::Quad:
        return "quad";
    case Primitive::Custom:
        return "mesh";
    case Primitive::None:
        break;
    }
    // "none" reads back as None, so a name written here survives primitiveFromName.
    return "none";
}

MeshData buildPrimitive(Primitive p, float detail) {
    // A detail of 1 gives 16 segments, 10 rings and 5 rings per capsule cap. At 0.25 the floors
    // take over, with 6, 4 and 2, so a shape keeps some volume however low the detail.
    int seg = std::max(6, int(std::lround(16 * detail)));
    int rings = std::max(4, int(std::lround(10 * detail)));
    switch (p) {
    case Primitive::Cube:
        return cube();
    case Primitive::Sphere:
        return sphere(seg, rings);
    case Primitive::Cylinder:
        return cylinder(seg);
    case Primitive::Capsule:
        return capsule(seg, std::max(2, rings / 2));
    case Primitive::Plane:
        return plane();
    case Primitive::Quad:
        return quad();
    case Primitive::Custom:
    case Primitive::None:
        break;
    }
    return {};
}

MeshData buildTriangles(const std::vector<glm::vec3>& vertices, const std::vector<int>& triangles,
                        const std::vector<glm::vec2>& uvs) {
    MeshData m;
    // Supplied triangles need not enclose a volume.
    m.closed = false;
    const int nv = static_cast<int>(vertices.size());
    // Texture coordinates are used only if there is one per vertex; otherwise x and z stand in for
    // them.
    const bool haveUv = uvs.size() == vertices.size();
    std::vector<glm::vec3> faceNormals;
    std::vector<glm::vec3> vertexNormals(vertices.size(), glm::vec3(0.0f));
    std::vector<int> tris;
    // One or two indices left over at the end are ignored.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
        // The length of this cross product is twice the triangle's area. Adding it unscaled lets
        // larger faces weigh more in the vertex normal.
        glm::vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        float len = glm::length(n);
        // A triangle without area has no direction to normalise. Leaving it out of both lists
        // keeps faceNormals[t / 3] in step with `tris`.
        if (len < 1e-12f) continue;
        vertexNormals[a] += n;
        vertexNormals[b] += n;
        vertexNormals[c] += n;
        faceNormals.push_back(n / len);
        tris.insert(tris.end(), {a, b, c});
    }
    // Index of the smooth vertex made for an input vertex, or -1 until a face needs it.
    std::vector<int64_t> shared(vertices.size(), -1);
    const float kSmooth = 0.866f; // faces within 30 degrees share their corner
    for (size_t t = 0; t < tris.size(); t += 3) {
        glm::vec3 fn = faceNormals[t / 3];
        for (int k = 0; k < 3; ++k) {
            int i = tris[t + k];
            glm::vec3 vn = glm::length(vertexNormals[i]) > 0 ? glm::normalize(vertexNormals[i]) : fn;
            glm::vec2 uv = haveUv ? uvs[i] : glm::vec2(vertices[i].x, vertices[i].z);
            // The face is compared with the averaged normal, not with its neighbour. Two equal
            // faces 50 degrees apart are each 25 from the average and blend; at 90 degrees they
            // are 45 away and stay flat.
            if (glm::dot(vn, fn) >= kSmooth) {
                if (shared[i] < 0) shared[i] = addVertex(m, vertices[i], vn, uv, glm::vec2(-1.0f));
                m.indices.push_back(static_cast<uint32_t>(shared[i]));
            } else {
                // A flat corner gets a new vertex each time, as its normal belongs to this face
                // alone.
                m.indices.push_back(addVertex(m, vertices[i], fn, uv, glm::vec2(-1.0f)));
            }
        }
    }
    return m;
}

glm::vec3 axisScale(const glm::mat4& model) {
    // The lengths of the first three columns are the scales along local X, Y and Z; a mirrored
    // axis still gives a positive number.
    return {glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
            glm::length(glm::vec3(model[2]))};
}

void appendTransformed(MeshData& dst, const MeshData& src, const glm::mat4& model, bool metricUv) {
    // Taken before anything is added, to shift the indices of `src`. `src` must be a different
    // mesh from `dst`, which grows while `src` is read.
    uint32_t base = static_cast<uint32_t>(dst.vertices.size());
    // The inverse transpose keeps normals at right angles to surfaces that are scaled unevenly.
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    glm::vec3 scale = axisScale(model);
    dst.vertices.reserve(dst.vertices.size() + src.vertices.size());
    for (const Vertex& v : src.vertices) {
        Vertex o;
        o.position = glm::vec3(model * glm::vec4(v.position, 1.0f));
        glm::vec3 n = normalMatrix * v.normal;
        float len = glm::length(n);
        // A normal with no usable length becomes straight up rather than being divided by zero.
        o.normal = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
        o.uv = v.uv;
        if (metricUv) {
            // A cube's +X face has axes (2, 1), so with scale (1, 2, 5) its u grows to 5 and its v
            // to 2, and the texture keeps its size instead of stretching.
            if (v.uvAxes.x >= 0.0f) o.uv.x *= scale[int(v.uvAxes.x)];
            if (v.uvAxes.y >= 0.0f) o.uv.y *= scale[int(v.uvAxes.y)];
        }
        // Marks the coordinates as final, so appending the result again does not scale them twice.
        o.uvAxes = glm::vec2(-1.0f);
        dst.vertices.push_back(o);
    }
    // A mirroring matrix turns the winding inside out; put it back.
    bool mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
    for (size_t i = 0; i + 2 < src.indices.size(); i += 3) {
        uint32_t a = base + src.indices[i], b = base + src.indices[i + 1], c = base + src.indices[i + 2];
        if (mirrored) std::swap(b, c);
        dst.indices.insert(dst.indices.end(), {a, b, c});
    }
}

} // namespace hr::desktop
