#include "locomotion/GroundDetection.h"

#include <algorithm>

#include "platform/Layers.h"
#include "platform/Math.h"

namespace hr {

namespace {
const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);
}

void GroundDetection::reflect(TypeBuilder<GroundDetection>& t) {
    t.field("center", &GroundDetection::center)
        .field("radius", &GroundDetection::radius)
        .field("distance", &GroundDetection::distance);
}

void GroundDetection::onCreate() {
    groundMask = Layers::mask({"Ground", "Rocks"});
}

bool GroundDetection::DetectGround() {
    glm::vec3 origin = transform().transformPoint(center);
    glm::vec3 up = transform().up();

    if (_detectGround) {
        RaycastHit hit;
        // The sphere starts `radius` above its lowest point, so it travels distance - radius to
        // reach `distance` below the origin.
        float reach = std::max(0.0f, distance - radius);
        isGrounded_ = Physics::sphereCast(scene(), origin, radius, -up, hit, reach, groundMask);
        _hitInfo = hit;
        hitCollider_.reset(hit.collider);
        _hitInfo.collider = nullptr; // read through hitCollider_
        if (isGrounded_) {
            // Flat ground: the ledge flag and surface normal keep what the last slope left them.
            if (_hitInfo.normal.y > 0.9999f) return true;
            standingOnLedge_ = DetectLedge();
            return true;
        }
    } else {
        isGrounded_ = false;
    }

    _hitInfo.normal = kWorldUp;
    _hitInfo.point = origin - up * distance;
    standingOnLedge_ = false;
    _surfaceNormal = kWorldUp;
    return isGrounded_;
}

bool GroundDetection::DetectLedge() {
    glm::vec3 p = transform().position();
    glm::vec3 up = transform().up();
    glm::vec3 contact = _hitInfo.point;

    // A step of at most 0.01 from the contact toward the body's axis, kept horizontal.
    glm::vec3 toBody = p - contact;
    float len = glm::length(toBody);
    glm::vec3 inward = len > 1e-6f ? math::projectOnPlane(toBody / len * 0.01f, up) : glm::vec3(0.0f);

    RaycastHit below;
    Physics::raycast(scene(), contact + inward + up * 0.01f, -up, below, PhysicsWorld::kInfinity, groundMask);
    // Ground right under the inward step: the surface goes on under the body, no ledge. A miss
    // reports distance 0 and lands here too.
    if (below.distance < 0.05f) return false;

    // Look back over the edge: a point a little above the contact and slightly outward, then
    // straight down onto the top of the step.
    glm::vec3 axis = glm::cross(inward, up);
    glm::vec3 lift = -inward;
    if (glm::dot(axis, axis) > 1e-12f) lift = math::angleAxis(-80.0f, axis) * (-inward);
    RaycastHit top;
    bool hitTop =
        Physics::raycast(scene(), contact + lift * 5.0f, -up, top, PhysicsWorld::kInfinity, groundMask);
    _surfaceNormal = hitTop ? top.normal : glm::vec3(0.0f);
    return true;
}

} // namespace hr
