#include "locomotion/MyBaseController.h"

#include "locomotion/HeadingSteps.h"
#include "platform/Clock.h"
#include "platform/Input.h"

namespace hr {

void MyBaseController::reflect(TypeBuilder<MyBaseController>& t) {
    t.field("angularSpeed", &MyBaseController::angularSpeed)
        .field("acceleration", &MyBaseController::acceleration)
        .field("moveSpeed", &MyBaseController::moveSpeed, Above<float>{0.0f})
        .field("runSpeed", &MyBaseController::runSpeed)
        .field("dead", &MyBaseController::dead)
        .field("riderAnimator", &MyBaseController::riderAnimator)
        .field("movestate", &MyBaseController::movestate)
        .field("baseJumpHeight", &MyBaseController::baseJumpHeight)
        .field("rotatLerpSpeed", &MyBaseController::rotatLerpSpeed)
        .field("rotatAngelValue", &MyBaseController::rotatAngelValue)
        .method("StartRace", &MyBaseController::StartRace)
        .method("RightTurn", &MyBaseController::RightTurn)
        .method("LeftTurn", &MyBaseController::LeftTurn)
        .method("Jump1", &MyBaseController::Jump1)
        .method("Run", &MyBaseController::Run)
        .method("GetHeight", &MyBaseController::GetHeight);
}

void MyBaseController::onStart() {
    findCompanions(false, true);
}

void MyBaseController::onFrame() {
    if (dead) return;

    // Joystick steering takes the current move direction and turns it by the camera's heading
    // (no joystick axis is read); otherwise the run follows the facing once the race is on.
    if (input().joystickHeld())
        HandleInput();
    else if (startRace)
        HandleInput1();

    setJump(input().getButton("Jump"));
    if (animator) animator->setBool(animJumpID, _jump);
    run = input().getButton("Run");
    RotateTowards(_moveDirection);
    Animate();

    // Easing the facing toward the target heading is what steers: the move direction is re-read
    // from the facing every frame.
    if (startRace && isRotationLerp)
        heading::ease(transform(), rotatAngel, clock().deltaTime() * rotatLerpSpeed);
}

void MyBaseController::onPhysicsTick() {
    if (dead) {
        if (animator) animator->setFloat("Forward", 0.0f);
        return;
    }
    if (!movement) return;
    movement->setMaxMoveSpeed(run ? runSpeed : moveSpeed);
    Move();
}

void MyBaseController::HandleInput1() {
    setMoveDirection(transform().forward());
}

void MyBaseController::RightTurn() {
    heading::step(rotatVal, rotatAngel, isRotationLerp, rotatAngelValue);
}

void MyBaseController::LeftTurn() {
    heading::step(rotatVal, rotatAngel, isRotationLerp, -rotatAngelValue);
}

} // namespace hr
