#include "desktop/CameraProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Math.h"

namespace hr::desktop {

namespace {

// Half extents of a primitive in its own space.
bool solidExtents(Primitive p, glm::vec3& half) {
    switch (p) {
    case Primitive::Cube:
        half = {0.5f, 0.5f, 0.5f};
        return true;
    case Primitive::Cylinder:
    case Primitive::Capsule:
        half = {0.5f, 1.0f, 0.5f};
        return true;
    default:
        return false;
    }
}

// Entry of the segment from + t (to - from), t in [0, 1], into the box, or > 1 for a miss.
float entry(glm::vec3 o, glm::vec3 d, glm::vec3 half) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) < 1e-8f) {
            if (o[a] < -half[a] || o[a] > half[a]) return 2.0f;
            continue;
        }
        float inv = 1.0f / d[a];
        float n = (-half[a] - o[a]) * inv, f = (half[a] - o[a]) * inv;
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
        if (t0 > t1) return 2.0f;
    }
    return t0;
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
        glm::vec3 half;
        if (!solidExtents(it.mesh, half)) continue;
        const glm::mat4& m = it.world;
        // A bounding sphere first: most of the track is nowhere near the camera's arm.
        glm::vec3 c(m[3]);
        float r = glm::length(glm::vec3(m[0]) * half.x) + glm::length(glm::vec3(m[1]) * half.y) +
                  glm::length(glm::vec3(m[2]) * half.z);
        float t = len2 > 0 ? std::clamp(glm::dot(c - from, seg) / len2, 0.0f, 1.0f) : 0.0f;
        glm::vec3 near = from + seg * t - c;
        if (glm::dot(near, near) > r * r) continue;
        glm::mat4 inv = glm::inverse(m);
        glm::vec3 o(inv * glm::vec4(from, 1.0f));
        glm::vec3 d(inv * glm::vec4(seg, 0.0f));
        float e = entry(o, d, half);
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
