/*
 * Each physics tick pushes the capsule mover along the horse's current facing; the base's frame
 * update turns the body, so later ticks follow the new heading.
 */
#include "locomotion/MyHorseController.h"

#include <cstdio>

#include "platform/CapsuleMover.h"
#include "platform/Clock.h"

namespace hr {

void MyHorseController::onStart() {
    characterController.reset(getComponent<CapsuleMover>());
    findAnimator();
}

void MyHorseController::onPhysicsTick() {
    glm::vec3 velocity = transform().forward() * runSpeed;
    char line[96];
    std::snprintf(line, sizeof line, "(%.2f, %.2f, %.2f)", velocity.x, velocity.y, velocity.z);
    debugLog(line);
    // At a speed of 500 and a delta of 0.02 s this moves 10 units.
    if (characterController) characterController->move(velocity * clock().deltaTime());
    if (startRace && sprint) debugLog("sprint true");
}

} // namespace hr
