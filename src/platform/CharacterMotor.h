#pragma once
// The horse's motor: drives the rigid body's velocity from a desired velocity each physics tick,
// following the ground the probe finds, and turns the body toward a direction.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Component.h"
#include "platform/RigidBody.h"

namespace hr {

class Collider;
template <class T> class TypeBuilder;

// What the motor needs from a ground probe. The game's probe (GroundDetection) implements this
// next to Component, so platform/ never depends on the game's folders. The motor finds it among
// the components of its own object.
class GroundProbe {
public:
    virtual ~GroundProbe();
    // Runs the probe once and returns whether it found ground.
    virtual bool DetectGround() = 0;
    virtual bool isGrounded() const = 0;
    virtual glm::vec3 groundNormal() const = 0;
    virtual glm::vec3 groundPoint() const = 0;
    virtual Collider* groundCollider() const = 0;
    virtual bool standingOnLedge() const = 0;
    virtual glm::vec3 surfaceNormal() const = 0;
    virtual bool detectGround() const = 0;
    virtual void setDetectGround(bool on) = 0;
};

// Drives the RigidBody on its object by setting its velocity; it switches that body's world
// gravity off, freezes its rotation and takes its friction away, as it applies all of these itself.
class CharacterMotor : public Component {
public:
    // Tunable from scene data. A horse of ~2.5 units length cruises at 7 and runs at 15; the values
    // below are chosen for that scale.
    float maxMoveSpeed = 10.0f; // cap on horizontal speed; the controller rewrites it every tick
    float gravity = 25.0f;      // stronger than 9.81 so jumps are short and snappy, not floaty
    float slopeLimit = 45.0f;   // degrees; steeper ground makes the horse slide instead of run
    float maxRiseSpeed = 20.0f; // above the 10 units/s take-off plus the held-jump lift
    float maxFallSpeed = 30.0f; // terminal speed: a fall from a ramp stays readable on screen

    CharacterMotor() = default;
    ~CharacterMotor() override = default;

    void onCreate() override;

    // Once per physics tick: runs the probe; unless on ground steeper than slopeLimit, damps the
    // horizontal velocity by clamp01(1 - deceleration dt) when nothing is desired, or turns it by
    // min(1, deceleration dt) toward the desired direction keeping its speed; moves it toward the
    // desired velocity by at most acceleration dt, never past min(desired speed, maxMoveSpeed);
    // caps it at maxMoveSpeed. On walkable ground the result runs along the ground plane (the
    // probe's surfaceNormal on a ledge, world up on a loose dynamic body) at that speed, plus a
    // kinematic ground body's velocity, and gravity presses along the normal; airborne, gravity
    // pulls down and the vertical speed stays within maxRiseSpeed / maxFallSpeed; on too steep
    // ground it slides down (the body has no friction).
    void move(glm::vec3 desiredVelocity, float acceleration, float deceleration);
    // Turns toward `direction` (horizontal part) by angularSpeed * pi/90 * dt of a slerp.
    void rotate(glm::vec3 direction, float angularSpeed);
    void addForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    // Sets the vertical velocity, keeps the horizontal one.
    void verticalImpulse(float speed);

    bool isGrounded() const;
    bool detectGround() const;
    void setDetectGround(bool on);
    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    // Velocity projected on the body's facing.
    float forwardSpeed() const;
    float getMaxMoveSpeed() const { return maxMoveSpeed; }
    void setMaxMoveSpeed(float v) { maxMoveSpeed = v; }
    float getGravity() const { return gravity; }

    // The probe on this object (null when there is none: the motor then treats itself as airborne).
    GroundProbe* groundProbe() const;
    RigidBody* rigidBody() const;

    static void reflect(TypeBuilder<CharacterMotor>& t);

private:
    void prepareBody(RigidBody& rb) const;

    // The moving platform's velocity added last tick; taken out again before the next move.
    glm::vec3 platformVelocity_{0.0f};
    // The probe is asked for several times a tick: found once, held by its component's life.
    mutable Ref<Component> probeComponent_;
    mutable GroundProbe* probe_ = nullptr;
};

} // namespace hr
