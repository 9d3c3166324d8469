#pragma once
// What every motor-driven horse controller shares: the companions found at the first frame, the
// jump request and its press/release bookkeeping, the take-off and held-jump lift, the hand-over of a
// desired velocity to the character motor, and the animation writes. The player's controller, the
// free-roaming form and the rival form differ only in where their move direction comes from and in
// a few details of their ticks, so each is a thin subclass that publishes the members it has.
#include <glm/glm.hpp>

#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/CharacterMotor.h"
#include "platform/Component.h"
#include "platform/Registry.h"

namespace hr {

enum class MovementState { Walk = 0, Idle = 1, Run = 2, Jump = 3 };

class CharacterControllerBase : public Component {
public:
    float angularSpeed = 540.0f; // tunable, turn rate handed to the motor's rotate
    float acceleration = 30.0f;  // tunable, units/s^2 while grounded
    float moveSpeed = 7.0f;      // tunable, cruising speed
    float baseJumpHeight = 2.0f; // tunable

    // Take-off speed that reaches baseJumpHeight under the motor's gravity.
    float jumpImpulse() const;

    // ---- properties ----
    bool jump() const { return _jump; }
    // Press/release logic: a release re-arms the jump and clears the held time.
    void setJump(bool v);
    bool isJumping();
    glm::vec3 moveDirection() const { return _moveDirection; }
    void setMoveDirection(glm::vec3 v);

    // ---- read-outs for tests and tools ----
    bool canJump() const { return _canJump; }
    float jumpHeldTime() const { return _jumpButtonHeldDownTimer; }
    glm::vec3 lastDesiredVelocity() const { return desiredVelocity; }
    CharacterMotor* motor() const { return movement.get(); }

protected:
    // ---- shared by the forms that race (the player's and the rival's) ----
    void StartRace();
    // true: the motor's max speed is the run speed until something sets it again; false does nothing.
    void Run(bool run);
    // A jump request without the press/release bookkeeping (the finish line asks for one).
    void Jump1();
    glm::vec3 GetHeight() const { return {0.0f, 0.8f * height, 0.0f}; }

    // First-frame lookups. The animator is the object's own or, when asked, the first one found in
    // its children; the orbit camera is only looked up by the forms that use it.
    void findCompanions(bool animatorInChildren, bool findOrbitCamera);

    void Jump();
    void UpdateJumpTimer();
    float Acceleration() const;
    float GroundFriction() const;
    void RotateTowards(glm::vec3 direction);
    void RotateTowardsMoveDirection() { RotateTowards(_moveDirection); }
    // Desired velocity = move direction x speed, handed to the motor; then take-off and lift.
    void Move(float speed);
    // Motor forward speed over the cruising speed, in [0, 1].
    float speedFraction() const;
    // "OnGround", damped "Forward" and, when asked, "Jump" = airborne. With holdWhileJumpHeld the
    // two keep their last values while the jump button is held.
    void animateMotion(bool holdWhileJumpHeld, bool writeAirborneJump);
    // Turns the move direction by the main camera's heading (its forward laid flat) and clamps it
    // to length 1. Without a main camera the direction is left as it is.
    void turnMoveDirectionByCamera();

    // Debug lines of the rival form; nothing by default.
    virtual void whileJumping() {}
    virtual void onTakeOff() {}

    // Field order and defaults as the horse's design gives them.
    float runSpeed = 15.0f;                        // while "Run" is held
    bool dead = false;                             // set when the level completes: stops steering and driving
    Ref<Animator> riderAnimator;                   // optional
    MovementState movestate = MovementState::Walk; // exposed to content; nothing reads it
    float groundFriction = 8.0f;                   // 1/s while grounded
    float airFriction = 0.0f;
    float airControl = 0.2f; // share of `acceleration` while airborne
    Ref<CharacterMotor> movement;
    Ref<Transform> playerCamera;
    Ref<Animator> animator;
    glm::vec3 _moveDirection{0.0f};
    float height = 0.0f; // capsule height, captured at the first frame
    Ref<OrbitCamera> cam;
    int animRunningID = 0;
    int animIdleID = 0;
    int animJumpID = 0;
    bool startRace = false;
    float extraJumpTime = 0.5f;
    float extraJumpPower = 20.0f;
    float jumpToleranceTime = 0.15f;
    bool _canJump = true;
    bool _jump = false;
    bool _isJumping = false;
    bool _updateJumpTimer = false;
    float _jumpTimer = 0.0f;
    float _jumpButtonHeldDownTimer = 0.0f;
    glm::vec3 desiredVelocity{0.0f};
    bool run = false;
};

} // namespace hr
