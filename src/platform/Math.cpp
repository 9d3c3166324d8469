#include "platform/Math.h"

namespace hr::math {

namespace {
float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
} // namespace

glm::quat angleAxis(float degrees, glm::vec3 axis) {
    return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

glm::quat fromEuler(glm::vec3 d) {
    glm::quat qx = glm::angleAxis(d.x * kDeg2Rad, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(d.y * kDeg2Rad, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(d.z * kDeg2Rad, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

namespace {
// For R = Ry * Rx * Rz: r12 = -sin x, r10 = cos x sin z, r11 = cos x cos z,
// r02 = sin y cos x, r22 = cos y cos x. glm is column-major: r(row, col) = m[col][row].
float sinPitch(const glm::mat3& m) {
    return std::clamp(-m[2][1], -1.0f, 1.0f);
}
bool gimbalLocked(float sx) {
    return !(std::fabs(sx) < 0.99999f);
}
// In radians; at gimbal lock the roll is folded into the yaw.
float yawRadians(const glm::mat3& m, bool locked) {
    return locked ? std::atan2(-m[0][2], m[0][0]) : std::atan2(m[2][0], m[2][2]);
}
} // namespace

glm::vec3 toEuler(glm::quat q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    float sx = sinPitch(m);
    bool locked = gimbalLocked(sx);
    float x = std::asin(sx);
    float y = yawRadians(m, locked);
    float z = locked ? 0.0f : std::atan2(m[0][1], m[1][1]);
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

float toYaw(glm::quat q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    return wrap360(yawRadians(m, gimbalLocked(sinPitch(m))) * kRad2Deg);
}

glm::quat lookRotation(glm::vec3 forward, glm::vec3 up) {
    float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = forward / len;
    glm::vec3 r = glm::cross(up, f);
    if (glm::dot(r, r) < 1e-12f) {
        // Looking straight along up: pick any perpendicular right vector.
        r = glm::cross(glm::vec3(0, 0, 1), f);
        if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    glm::vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

glm::vec3 slerpVector(glm::vec3 a, glm::vec3 b, float t) {
    t = clamp01(t);
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
    glm::vec3 na = a / la, nb = b / lb;
    float dot = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
    float theta = std::acos(dot) * t;
    glm::vec3 rel = nb - na * dot;
    float relLen = glm::length(rel);
    glm::vec3 dir;
    if (relLen < 1e-6f) {
        dir = na;
    } else {
        rel /= relLen;
        dir = na * std::cos(theta) + rel * std::sin(theta);
    }
    return dir * (la + (lb - la) * t);
}

} // namespace hr::math
