/*
 * Turns a stored move direction and jump state into motor commands. Subclasses set both in their
 * frame hook; their physics hook calls Move, which hands over the desired velocity, tries a
 * take-off, then applies the held-button lift. findCompanions has to run first, since it fills the
 * motor, animator and camera references and the animator key hashes that the other steps use.
 */
#include "locomotion/CharacterControllerBase.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Clock.h"
#include "platform/Collider.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace hr {

void CharacterControllerBase::findCompanions(bool animatorInChildren, bool findOrbitCamera) {
    if (findOrbitCamera) cam.reset(scene().findComponent<OrbitCamera>());
    movement.reset(getComponent<CharacterMotor>());
    animator.reset(animatorInChildren ? getComponentInChildren<Animator>() : getComponent<Animator>());
    Camera* main = Camera::main(scene());
    playerCamera.reset(main ? &main->transform() : nullptr);
    CapsuleCollider* capsule = getComponent<CapsuleCollider>();
    height = capsule ? capsule->height() : 0.0f;

    // The template must carry these; say once which is missing instead of failing later.
    std::string missing;
    if (!movement) missing += " CharacterMotor";
    if (!animator) missing += " Animator";
    if (!capsule) missing += " CapsuleCollider";
    if (!missing.empty())
        log().write("content",
                    std::string(typeName()) + " on '" + sceneObject().name() + "' lacks" + missing);

    if (movement) movement->setMaxMoveSpeed(moveSpeed);
    animRunningID = Animator::stringToHash("Forward");
    animJumpID = Animator::stringToHash("Jump");
    animIdleID = Animator::stringToHash("OnGround");
}

// Uses the motor unchecked, so callers test movement first. Jump runs before UpdateJumpTimer so
// that a fresh take-off gets its first lift in the same tick.
void CharacterControllerBase::Move(float speed) {
    desiredVelocity = _moveDirection * speed;
    movement->move(desiredVelocity, Acceleration(), GroundFriction());
    Jump();
    UpdateJumpTimer();
}

// With the defaults this is 30 on the ground and 30 * 0.2 = 6 in the air.
float CharacterControllerBase::Acceleration() const {
    return movement && movement->isGrounded() ? acceleration : acceleration * airControl;
}

float CharacterControllerBase::GroundFriction() const {
    return movement && movement->isGrounded() ? groundFriction : airFriction;
}

void CharacterControllerBase::RotateTowards(glm::vec3 direction) {
    if (movement) movement->rotate(direction, angularSpeed);
}

// Needs a motor and a moveSpeed above 0. At moveSpeed 7, a forward speed of 3.5 gives 0.5; 15 is
// clamped to 1 and a negative speed to 0.
float CharacterControllerBase::speedFraction() const {
    return math::clamp01((movement->forwardSpeed() - 0.0f) / (moveSpeed - 0.0f));
}

void CharacterControllerBase::animateMotion(bool holdWhileJumpHeld, bool writeAirborneJump) {
    if (!movement) return;
    float fraction = speedFraction();
    if (holdWhileJumpHeld && _jump) return;
    if (!animator) return;
    bool grounded = movement->isGrounded();
    animator->setBool(animIdleID, grounded);
    animator->setFloat(animRunningID, fraction, 0.1f, clock().deltaTime());
    if (writeAirborneJump) animator->setBool(animJumpID, !grounded);
}

// No joystick axis is read here: the step takes the current move direction, turns it by the main
// camera's heading (the rotation looking along the camera's forward vector laid flat) and clamps
// it to length 1. A zero move direction stays zero.
void CharacterControllerBase::turnMoveDirectionByCamera() {
    if (!playerCamera) return;
    glm::vec3 fwd = playerCamera->forward();
    fwd.y = 0.0f;
    // A camera looking straight up or down has no flat heading, and a near-zero vector cannot be
    // normalized, so the direction stays unturned.
    if (glm::dot(fwd, fwd) < 1e-12f) return;
    glm::quat heading = math::lookRotation(glm::normalize(fwd));
    setMoveDirection(heading * _moveDirection);
}

void CharacterControllerBase::setMoveDirection(glm::vec3 v) {
    _moveDirection = math::clampLength(v, 1.0f);
}

void CharacterControllerBase::setJump(bool v) {
    // Only the change from held to released re-arms the jump, so holding the button through a
    // landing gives no second take-off.
    if (_jump && !v) {
        _canJump = true;
        _jumpButtonHeldDownTimer = 0.0f;
    }
    _jump = v;
    if (v) _jumpButtonHeldDownTimer += clock().deltaTime();
}

// Reading this also updates it: the flag drops once the motor reports ground and stays down until
// the next take-off.
bool CharacterControllerBase::isJumping() {
    if (!_isJumping) return false;
    _isJumping = !(movement && movement->isGrounded());
    return _isJumping;
}

// From v^2 = 2gh: height 2 under gravity 9 needs sqrt(36) = 6. Without a motor the result is 0.
float CharacterControllerBase::jumpImpulse() const {
    float g = movement ? movement->getGravity() : 0.0f;
    return std::sqrt(2.0f * baseJumpHeight * g);
}

void CharacterControllerBase::Jump() {
    // Rising: the probe stays off so the ground just left does not pull the horse back; from the
    // apex on it looks for the landing again.
    if (isJumping()) {
        whileJumping();
        movement->setDetectGround(movement->velocity().y < 0.0001f);
    }

    // The held time limits early presses: with 0.15 s, a button pressed 0.1 s before landing still
    // jumps, one held for 0.3 s does not.
    if (!_jump || !_canJump || !movement->isGrounded() || _jumpButtonHeldDownTimer > jumpToleranceTime)
        return;
    _canJump = false;
    _isJumping = true;
    _updateJumpTimer = true;
    movement->verticalImpulse(jumpImpulse());
    movement->setDetectGround(false);
    onTakeOff();
}

void CharacterControllerBase::UpdateJumpTimer() {
    if (!_updateJumpTimer) return;
    // With the defaults the lift is 20 at take-off and 10 after 0.25 s. Release or reaching 0.5 s
    // ends it until the next take-off.
    if (_jump && _jumpTimer < extraJumpTime) {
        // Extra lift while the button stays held, fading linearly from extraJumpPower to 0.
        float lift = extraJumpPower + (0.0f - extraJumpPower) * (_jumpTimer / extraJumpTime);
        movement->addForce({0.0f, lift, 0.0f}, ForceMode::Acceleration);
        _jumpTimer = std::min(_jumpTimer + clock().deltaTime(), extraJumpTime);
    } else {
        _jumpTimer = 0.0f;
        _updateJumpTimer = false;
    }
}

void CharacterControllerBase::StartRace() {
    startRace = true;
    if (riderAnimator) riderAnimator->setBool("RGallop", true);
}

void CharacterControllerBase::Jump1() {
    // The next setJump(false) counts as the release and re-arms the jump.
    _jump = true;
    _jumpButtonHeldDownTimer += clock().deltaTime();
}

void CharacterControllerBase::Run(bool r) {
    if (r && movement) movement->setMaxMoveSpeed(runSpeed);
}

} // namespace hr
