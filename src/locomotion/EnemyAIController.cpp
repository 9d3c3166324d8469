/*
 * Re-aims the horse at its target each frame and drives it at moveSpeed on physics ticks through
 * the base's Move. Steering comes before rotation in the frame hook, so the turn uses the
 * direction just computed.
 */
#include "locomotion/EnemyAIController.h"

#include "platform/Input.h"
#include "platform/Scene.h"

namespace hr {

void EnemyAIController::reflect(TypeBuilder<EnemyAIController>& t) {
    t.field("angularSpeed", &EnemyAIController::angularSpeed)
        .field("acceleration", &EnemyAIController::acceleration)
        .field("moveSpeed", &EnemyAIController::moveSpeed, Above<float>{0.0f})
        .field("runSpeed", &EnemyAIController::runSpeed)
        .field("movestate", &EnemyAIController::movestate)
        .field("baseJumpHeight", &EnemyAIController::baseJumpHeight)
        .field("riderAnimator", &EnemyAIController::riderAnimator)
        .field("target", &EnemyAIController::target)
        .method("StartRace", &EnemyAIController::StartRace)
        .method("Run", &EnemyAIController::Run)
        .method("GetHeight", &EnemyAIController::GetHeight)
        .method("Jump1", &EnemyAIController::Jump1);
}

void EnemyAIController::onStart() {
    findCompanions(false, false);
    // A target given by scene data wins; the tag lookup only fills an empty one.
    if (!target)
        if (SceneObject* t = scene().findWithTag("AiTarget")) target.reset(&t->transform());
}

void EnemyAIController::onFrame() {
    if (dead) return;
    steerTowardTarget();
    setJump(input().getButton("Jump"));
    RotateTowardsMoveDirection();
    Animate();
}

void EnemyAIController::onPhysicsTick() {
    if (!movement) return;
    Move(moveSpeed);
}

void EnemyAIController::steerTowardTarget() {
    if (!target) return;
    glm::vec3 toward = target->position() - transform().position();
    // Otherwise a height difference would count as distance and tilt the direction.
    toward.y = 0.0f;
    // With moveSpeed 7, a target 0.4 away asks for 2.8 units/s, one 10 away for 7.
    setMoveDirection(toward);
}

void EnemyAIController::Jump1() {
    CharacterControllerBase::Jump1();
    debugLog(std::string("Jump1 jump = ") + (_jump ? "true" : "false"));
}

} // namespace hr
