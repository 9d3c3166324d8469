#pragma once
// GLM plus the few helpers the game's numbers are written against.
#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace hr::math {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

// Angle difference in (-180, 180], so an interpolation takes the short way round.
inline float deltaAngle(float current, float target) {
    // fmod of a value already within a turn is that value (its sign and bits too): every
    // rival's heading asks this each frame, and the library call is most of its cost.
    float d = target - current;
    if (!(std::fabs(d) < 360.0f)) d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}
inline float lerpAngle(float a, float b, float t) {
    return a + deltaAngle(a, b) * clamp01(t);
}

inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
inline glm::vec3 moveTowards(glm::vec3 current, glm::vec3 target, float maxDelta) {
    glm::vec3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDelta || len == 0.0f) return target;
    return current + d / len * maxDelta;
}

inline glm::vec3 clampLength(glm::vec3 v, float maxLength) {
    float len2 = glm::dot(v, v);
    if (len2 > maxLength * maxLength) return v / std::sqrt(len2) * maxLength;
    return v;
}

inline glm::vec3 projectOnPlane(glm::vec3 v, glm::vec3 normal) {
    float n2 = glm::dot(normal, normal);
    if (n2 < 1e-12f) return v;
    return v - normal * (glm::dot(v, normal) / n2);
}

// Normalized linear interpolation of rotations, fraction clamped to [0, 1].
inline glm::quat nlerp(glm::quat a, glm::quat b, float t) {
    t = clamp01(t);
    if (glm::dot(a, b) < 0.0f) b = -b;
    glm::quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    return glm::normalize(q);
}

// Spherical interpolation of rotations, fraction clamped to [0, 1].
inline glm::quat slerp(glm::quat a, glm::quat b, float t) {
    return glm::slerp(a, b, clamp01(t));
}

// Spherical interpolation of vectors: direction and length are interpolated separately.
glm::vec3 slerpVector(glm::vec3 a, glm::vec3 b, float t);

// Rotation from Euler angles in degrees, applied Z, then X, then Y.
glm::quat fromEuler(glm::vec3 degrees);
// Euler angles in degrees, each in [0, 360).
glm::vec3 toEuler(glm::quat q);
// toEuler(q).y by the same arithmetic, without the pitch and roll: what steering and cameras read.
float toYaw(glm::quat q);
// The rotation that looks along `forward` (+Z) with `up` as near to +Y as it can be.
glm::quat lookRotation(glm::vec3 forward, glm::vec3 up = glm::vec3(0, 1, 0));
glm::quat angleAxis(float degrees, glm::vec3 axis);

} // namespace hr::math
