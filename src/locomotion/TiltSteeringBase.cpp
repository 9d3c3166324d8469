#include "locomotion/TiltSteeringBase.h"

#include <cstdio>

#include "locomotion/HeadingSteps.h"
#include "platform/Clock.h"
#include "platform/Input.h"

namespace hr {

namespace {
// Default decimal format of a float in the debug lines: up to seven significant digits.
std::string formatFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}
} // namespace

void TiltSteeringBase::findAnimator() {
    if (!animator) animator.reset(getComponent<Animator>());
}

void TiltSteeringBase::onFrame() {
    if (isDevAccel) {
        dirX = input().acceleration().x * moveSpeed;
        debugLog("device accel = " + formatFloat(dirX));
        if (dirX > 2.0f && rightTilt) startRoutine(RightTilt());
        if (dirX < -2.0f && leftTilt) startRoutine(LeftTilt());
    }
    if (startRace && isRotationLerp)
        heading::ease(transform(), rotatAngel, clock().deltaTime() * rotatLerpSpeed);
}

// One step at once, then the side cools down for half a second of game time.
Routine TiltSteeringBase::RightTilt() {
    rightTilt = false;
    RightTurn();
    co_await seconds(0.5f);
    rightTilt = true;
}

Routine TiltSteeringBase::LeftTilt() {
    leftTilt = false;
    LeftTurn();
    co_await seconds(0.5f);
    leftTilt = true;
}

void TiltSteeringBase::startAnimations(bool setStarted) {
    if (animator) {
        animator->setBool("Idle", false);
        animator->setBool("Sprint", true);
    }
    if (setStarted) startRace = true;
    if (riderAnimator) riderAnimator->setBool("RGallop", true);
}

void TiltSteeringBase::StartRace() {
    startAnimations(true);
}

void TiltSteeringBase::SprintDown() {
    sprint = true;
    if (animator) animator->setFloat("SprintSpeed", 1.0f);
}

void TiltSteeringBase::SprintUp() {
    sprint = false;
    if (animator) animator->setFloat("SprintSpeed", sprintAnimClipSpeed);
}

// The jump is the animation's: no vertical motion is added.
void TiltSteeringBase::Jump() {
    if (animator) animator->crossFade("Jump1", 0.1f);
}

void TiltSteeringBase::RightTurn() {
    heading::step(rotatVal, rotatAngel, isRotationLerp, rotatAngelValue);
}

void TiltSteeringBase::LeftTurn() {
    heading::step(rotatVal, rotatAngel, isRotationLerp, -rotatAngelValue);
}

} // namespace hr
