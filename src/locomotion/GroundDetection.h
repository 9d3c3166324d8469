#pragma once
// The horse's ground probe: once per physics tick (called by the character motor) a sphere cast
// straight down from a point of the horse finds the ground, and two short rays tell whether the
// horse is standing on the edge of a step.
#include <glm/glm.hpp>

#include "platform/CharacterMotor.h"
#include "platform/Collider.h"
#include "platform/Component.h"
#include "platform/PhysicsWorld.h"
#include "platform/Registry.h"

namespace hr {

class GroundDetection : public Component, public GroundProbe {
public:
    int groundMask = 0;     // layers "Ground" and "Rocks", set by the creation hook
    glm::vec3 center{0.0f}; // tunable: origin of the cast, object space
    float radius = 0.0f;    // tunable: radius of the cast sphere
    float distance = 0.0f;  // tunable: reach of the probe from the origin

    void onCreate() override;

    // Runs the probe and updates every result below; returns whether ground was found.
    bool DetectGround() override;

    bool detectGround() const override { return _detectGround; }
    void setDetectGround(bool on) override { _detectGround = on; }
    bool isGrounded() const override { return isGrounded_; }
    glm::vec3 groundPoint() const override { return _hitInfo.point; }
    glm::vec3 groundNormal() const override { return _hitInfo.normal; }
    float groundDistance() const { return _hitInfo.distance; }
    Collider* groundCollider() const override { return hitCollider_.get(); }
    bool standingOnLedge() const override { return standingOnLedge_; }
    glm::vec3 surfaceNormal() const override { return _surfaceNormal; }

    static void reflect(TypeBuilder<GroundDetection>& t);

protected:
    void setGroundPoint(glm::vec3 p) { _hitInfo.point = p; }
    void setGroundNormal(glm::vec3 n) { _hitInfo.normal = n; }
    void setGroundDistance(float d) { _hitInfo.distance = d; }
    // The ledge test after a hit on ground that is not flat; sets _surfaceNormal on a ledge.
    bool DetectLedge();

    bool _detectGround = true;
    glm::vec3 _surfaceNormal{0.0f, 1.0f, 0.0f};
    // The last ground hit. Its collider is held by hitCollider_ so it can never dangle.
    RaycastHit _hitInfo;
    Ref<Collider> hitCollider_;
    bool isGrounded_ = false;
    bool standingOnLedge_ = false;
};

} // namespace hr
