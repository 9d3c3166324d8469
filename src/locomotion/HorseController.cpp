/*
 * Pushes the rigid body along its facing on physics ticks once the race has started; StartRace
 * first frees the body so that impulses can move it.
 */
#include "locomotion/HorseController.h"

#include "platform/Clock.h"

namespace hr {

void HorseController::onStart() {
    if (!rb) rb.reset(getComponent<RigidBody>());
    findAnimator();
}

void HorseController::onPhysicsTick() {
    if (!startRace || !rb) return;
    glm::vec3 facing = glm::normalize(transform().forward());
    // Scaling by the tick length keeps the push per second independent of the tick rate.
    rb->addForce(facing * (sprint ? sprintSpeed : runSpeed) * clock().deltaTime(), ForceMode::Impulse);
}

bool HorseController::releaseBody() {
    if (!rb) return false;
    rb->setIsKinematic(false);
    return true;
}

void HorseController::StartRace() {
    if (releaseBody()) startAnimations(true);
}

} // namespace hr
