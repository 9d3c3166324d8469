/*
 * Moves a capsule by sweeping it through the physics world rather than by simulating it. A move
 * first pushes the capsule out of overlaps, then repeatedly sweeps, stops short of the surface hit
 * and turns what is left along it. The transform is written once at the end, and the touch flags,
 * grounded state and velocity describe that latest move until the next one.
 */
#include "platform/CapsuleMover.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/Clock.h"
#include "platform/Math.h"
#include "platform/PhysicsWorld.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hr {

namespace {
constexpr int kSlideIterations = 4;
constexpr int kDepenetrationIterations = 3;
} // namespace

std::unique_ptr<btCollisionShape> CapsuleMover::makeShape(glm::vec3 scale) const {
    // The wider horizontal scale sets the radius, and the height never drops below two radii.
    // Bullet wants the length between the cap centres, so radius 0.5 and height 2 at scale 1 give
    // 1.
    float r = std::max(0.001f, radius_ * std::max(std::fabs(scale.x), std::fabs(scale.z)));
    float h = std::max(height_ * std::fabs(scale.y), 2.0f * r);
    return std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
}

Collider::ShapeKey CapsuleMover::shapeKey() const {
    return {5, radius_, height_, 0, 0, 0};
}

int CapsuleMover::move(glm::vec3 displacement) {
    PhysicsWorld& world = scene().system<PhysicsWorld>();
    Transform& t = transform();
    glm::vec3 scale = t.lossyScale();
    // The same sizes as in makeShape; change both together, or the sweeps would use a different
    // capsule from the collider's shape.
    float r = std::max(0.001f, radius_ * std::max(std::fabs(scale.x), std::fabs(scale.z)));
    float h = std::max(height_ * std::fabs(scale.y), 2.0f * r);
    // The sweep works on the capsule's centre, so this offset is added here and taken off again
    // before the transform is written.
    glm::vec3 offset = t.rotation() * (center_ * scale);
    glm::vec3 start = t.position() + offset;
    glm::vec3 c = start;
    int mask = world.layerCollisionMask(sceneObject().layer());
    flags_ = None;

    // Out of anything we were pushed into (a body landing on us, a collider switched on).
    for (int i = 0; i < kDepenetrationIterations; ++i) {
        glm::vec3 push = world.capsuleDepenetration(r, h, c, mask, this);
        float pl = glm::length(push);
        if (pl < 1e-5f) break;
        // Goes one skin width beyond the push, to leave the gap the sweeps below rely on.
        c += push + push / pl * skinWidth;
    }

    // A normal's y is the cosine of the surface's tilt, so a 45 degree limit accepts normals with
    // y of about 0.707 or more.
    float groundCos = std::cos(slopeLimit * math::kDeg2Rad);
    glm::vec3 remaining = displacement;
    glm::vec3 firstDir = glm::length(displacement) > 0.0f ? glm::normalize(displacement) : glm::vec3(0.0f);
    for (int i = 0; i < kSlideIterations; ++i) {
        float len = glm::length(remaining);
        if (len < 1e-6f) break;
        // Swept a skin further than asked, so we never end a move touching a surface (a sweep
        // that starts in contact cannot tell which way the surface faces).
        glm::vec3 dir = remaining / len;
        RaycastHit hit;
        float fraction = 1.0f;
        if (!world.capsuleSweep(r, h, c, c + dir * (len + skinWidth), mask, this, hit, fraction)) {
            c += remaining;
            break;
        }
        // Wanting 0.1 and hitting at 0.05 with a skin of 0.02 advances 0.03 and leaves 0.07 to
        // slide. A hit closer than the skin advances nothing rather than backing off.
        float advance = std::clamp(hit.distance - skinWidth, 0.0f, len);
        c += dir * advance;
        glm::vec3 n = hit.normal;
        if (n.y >= groundCos)
            flags_ |= Below;
        else if (n.y < -0.5f)
            flags_ |= Above;
        else
            flags_ |= Sides;
        glm::vec3 rest = dir * (len - advance);
        // Drops the part of the rest that points along the normal, leaving motion parallel to the
        // surface.
        rest -= n * glm::dot(rest, n);
        // Never slide back against the way we were asked to go (corners would make us jitter).
        if (glm::dot(rest, firstDir) < 0.0f && glm::dot(displacement, displacement) > 0.0f)
            rest -= firstDir * glm::dot(rest, firstDir);
        remaining = rest;
    }

    t.setPosition(c - offset);
    // A zero displacement makes no sweep, so it leaves the mover ungrounded.
    grounded_ = (flags_ & Below) != 0;
    float dt = clock().deltaTime();
    // Measured from the position before the overlap pushes, so those count as velocity too.
    velocity_ = dt > 0.0f ? (c - start) / dt : glm::vec3(0.0f);
    return flags_;
}

void CapsuleMover::reflect(TypeBuilder<CapsuleMover>& t) {
    t.field("center", &CapsuleMover::center_, &Collider::fieldsChanged)
        .field("radius", &CapsuleMover::radius_, &Collider::fieldsChanged)
        .field("height", &CapsuleMover::height_, &Collider::fieldsChanged)
        .field("skinWidth", &CapsuleMover::skinWidth)
        .field("slopeLimit", &CapsuleMover::slopeLimit);
}

} // namespace hr
