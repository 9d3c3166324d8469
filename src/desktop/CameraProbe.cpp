#include "desktop/CameraProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Layers.h"
#include "platform/Math.h"
#include "platform/Renderer.h"
#include "platform/SceneObject.h"

namespace hr::desktop {

namespace {

constexpr float kMiss = 2.0f;

// Entry of the segment o + t d, t in [0, 1], into the box from `lo` to `hi`: 0 when it starts
// inside, above 1 for a miss.
float boxEntry(glm::vec3 o, glm::vec3 d, glm::vec3 lo, glm::vec3 hi) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-8f) {
            if (o[a] < lo[a] || o[a] > hi[a]) return kMiss;
            continue;
        }
        float inv = 1.0f / d[a];
        float n = (lo[a] - o[a]) * inv, f = (hi[a] - o[a]) * inv;
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
        if (t0 > t1) return kMiss;
    }
    return t0;
}

// The span of t in which a + t b (scalars or the X/Z part of the segment) lies within radius r of
// the origin; false when it never does.
bool discSpan(glm::vec2 o, glm::vec2 d, float r, float& t0, float& t1) {
    float a = glm::dot(d, d), c = glm::dot(o, o) - r * r;
    if (a < 1e-12f) {
        t0 = -1e30f;
        t1 = 1e30f;
        return c <= 0.0f;
    }
    float b = glm::dot(o, d);
    float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    float s = std::sqrt(disc);
    t0 = (-b - s) / a;
    t1 = (-b + s) / a;
    return true;
}

float sphereEntry(glm::vec3 o, glm::vec3 d, glm::vec3 centre, float r) {
    o -= centre;
    if (glm::dot(o, o) <= r * r) return 0.0f;
    float a = glm::dot(d, d);
    if (a < 1e-12f) return kMiss;
    float b = glm::dot(o, d), c = glm::dot(o, o) - r * r;
    float disc = b * b - a * c;
    if (disc < 0.0f) return kMiss;
    float t = (-b - std::sqrt(disc)) / a;
    return t >= 0.0f && t <= 1.0f ? t : kMiss;
}

// An upright cylinder of radius `r` from y = -h to y = h.
float cylinderEntry(glm::vec3 o, glm::vec3 d, float r, float h) {
    float s0, s1;
    if (!discSpan({o.x, o.z}, {d.x, d.z}, r, s0, s1)) return kMiss;
    float t0 = std::max(0.0f, s0), t1 = std::min(1.0f, s1);
    if (std::fabs(d.y) < 1e-8f) {
        if (std::fabs(o.y) > h) return kMiss;
    } else {
        float n = (-h - o.y) / d.y, f = (h - o.y) / d.y;
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
    }
    return t0 <= t1 ? t0 : kMiss;
}

// First crossing of a triangle's surface (either side) at t in (0, 1].
float triangleHit(glm::vec3 o, glm::vec3 d, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    glm::vec3 e1 = b - a, e2 = c - a;
    glm::vec3 p = glm::cross(d, e2);
    float det = glm::dot(e1, p);
    if (std::fabs(det) < 1e-10f) return kMiss;
    float inv = 1.0f / det;
    glm::vec3 s = o - a;
    float u = glm::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return kMiss;
    glm::vec3 q = glm::cross(s, e1);
    float v = glm::dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return kMiss;
    float t = glm::dot(e2, q) * inv;
    return t > 1e-5f && t <= 1.0f ? t : kMiss;
}

void meshBounds(const MeshData& mesh, glm::vec3& lo, glm::vec3& hi) {
    lo = glm::vec3(1e30f);
    hi = glm::vec3(-1e30f);
    for (const Vertex& v : mesh.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
}

float meshEntry(glm::vec3 o, glm::vec3 d, const MeshData& mesh) {
    if (mesh.vertices.empty()) return kMiss;
    glm::vec3 lo, hi;
    meshBounds(mesh, lo, hi);
    if (boxEntry(o, d, lo, hi) > 1.0f) return kMiss;
    float best = kMiss;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const auto& vs = mesh.vertices;
        uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= vs.size() || b >= vs.size() || c >= vs.size()) continue;
        best = std::min(best, triangleHit(o, d, vs[a].position, vs[b].position, vs[c].position));
    }
    return best;
}

// Where the segment (in the item's own space) first enters the item's solid shape: 0 when it
// starts inside, above 1 when it misses or the shape has no inside to show.
float shapeEntry(const DrawItem& it, glm::vec3 o, glm::vec3 d) {
    switch (it.mesh) {
    case Primitive::Cube:
        return boxEntry(o, d, glm::vec3(-0.5f), glm::vec3(0.5f));
    case Primitive::Sphere:
        return sphereEntry(o, d, glm::vec3(0.0f), 0.5f);
    case Primitive::Cylinder:
        return cylinderEntry(o, d, 0.5f, 1.0f);
    case Primitive::Capsule:
        return std::min({cylinderEntry(o, d, 0.5f, 0.5f), sphereEntry(o, d, {0, 0.5f, 0}, 0.5f),
                         sphereEntry(o, d, {0, -0.5f, 0}, 0.5f)});
    case Primitive::Custom:
        return it.custom ? meshEntry(o, d, *it.custom) : kMiss;
    default:
        return kMiss; // planes and quads: a sheet the camera sees from one side only
    }
}

// A sphere around the item in world space, for a cheap first test.
bool boundingSphere(const DrawItem& it, glm::vec3& centre, float& radius) {
    const glm::mat4& m = it.world;
    glm::vec3 lo(-0.5f), hi(0.5f);
    if (it.mesh == Primitive::Cylinder || it.mesh == Primitive::Capsule) {
        lo.y = -1.0f;
        hi.y = 1.0f;
    } else if (it.mesh == Primitive::Custom) {
        if (!it.custom || it.custom->vertices.empty()) return false;
        meshBounds(*it.custom, lo, hi);
    } else if (it.mesh != Primitive::Cube && it.mesh != Primitive::Sphere) {
        return false;
    }
    glm::vec3 mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    centre = glm::vec3(m * glm::vec4(mid, 1.0f));
    radius = glm::length(glm::vec3(m[0]) * half.x) + glm::length(glm::vec3(m[1]) * half.y) +
             glm::length(glm::vec3(m[2]) * half.z);
    return true;
}

// Pickups and finish lines the horse rides through are not scenery the camera must keep out of.
bool passThrough(const DrawItem& it) {
    static const int trigger = Layers::nameToLayer("Trigger");
    const Renderer* r = it.renderer.get();
    return r && r->sceneObject().layer() == trigger;
}

} // namespace

float clearFraction(glm::vec3 from, glm::vec3 to, const std::vector<DrawItem>& items,
                    const std::vector<bool>& skip) {
    float best = 1.0f;
    glm::vec3 seg = to - from;
    float len2 = glm::dot(seg, seg);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i < skip.size() && skip[i]) continue;
        const DrawItem& it = items[i];
        glm::vec3 c;
        float r;
        if (!boundingSphere(it, c, r) || passThrough(it)) continue;
        // Most of the track is nowhere near the camera's arm.
        float t = len2 > 0 ? std::clamp(glm::dot(c - from, seg) / len2, 0.0f, 1.0f) : 0.0f;
        glm::vec3 near = from + seg * t - c;
        if (glm::dot(near, near) > r * r) continue;
        glm::mat4 inv = glm::inverse(it.world);
        glm::vec3 o(inv * glm::vec4(from, 1.0f));
        glm::vec3 d(inv * glm::vec4(seg, 0.0f));
        float e = shapeEntry(it, o, d);
        // Starting inside an item (the horse's own saddle, a post it brushes) is no obstacle.
        if (e > 0.0f && e < best) best = e;
    }
    return best;
}

glm::vec3 probeCamera(glm::vec3 target, glm::vec3 camera, const std::vector<DrawItem>& items,
                      const std::vector<bool>& skip, float margin, float minDistance) {
    float clear = clearFraction(target, camera, items, skip);
    if (clear >= 1.0f) return camera;
    float dist = glm::length(camera - target);
    if (dist <= 1e-4f) return camera;
    float keep = std::max(clear * dist - margin, std::min(minDistance, dist));
    return target + (camera - target) * (keep / dist);
}

FinishView finishView(glm::vec3 position, glm::vec3 forward) {
    glm::vec3 f(forward.x, 0.0f, forward.z);
    if (glm::dot(f, f) < 1e-6f) f = {0, 0, 1};
    f = glm::normalize(f);
    glm::vec3 right(f.z, 0.0f, -f.x); // left-handed, Y up: right of forward
    FinishView v;
    v.position = position + right * 7.0f + f * 3.0f + glm::vec3(0, 2.2f, 0);
    glm::vec3 look = position + glm::vec3(0, 1.2f, 0) - v.position;
    v.rotation = math::lookRotation(glm::normalize(look));
    return v;
}

} // namespace hr::desktop
