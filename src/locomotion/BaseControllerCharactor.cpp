/*
 * The frame hook turns input into a stored move direction and jump state, then rotates and
 * animates the horse; the physics hook passes that stored direction to the motor through Move.
 * Input read in a frame therefore reaches the motor at a later physics tick.
 */
#include "locomotion/BaseControllerCharactor.h"

#include "platform/Input.h"

namespace hr {

void BaseControllerCharactor::reflect(TypeBuilder<BaseControllerCharactor>& t) {
    t.field("angularSpeed", &BaseControllerCharactor::angularSpeed)
        .field("acceleration", &BaseControllerCharactor::acceleration)
        .field("baseJumpHeight", &BaseControllerCharactor::baseJumpHeight)
        .field("moveSpeed", &BaseControllerCharactor::moveSpeed, Above<float>{0.0f});
}

// The animator may sit on a child (a model under the root).
void BaseControllerCharactor::onStart() {
    findCompanions(true, true);
}

void BaseControllerCharactor::onFrame() {
    if (gameover) return;

    float h = input().getAxisRaw("Horizontal");
    float v = input().getAxisRaw("Vertical");
    if (h == 0.0f && v == 0.0f) {
        glm::vec3 facing = transform().forward();
        h = facing.x;
        v = facing.z;
    }
    setMoveDirection({h, 0.0f, v});
    setJump(input().getButton("Jump"));
    if (input().getButton("Attack")) debugLog("Jump");

    // Rotates the stored direction in place, so it needs the fresh value set above; otherwise the
    // camera's heading would be added again each frame.
    turnMoveDirectionByCamera();
    RotateTowardsMoveDirection();
    debugLog("rotate");
    Animate();
}

void BaseControllerCharactor::onPhysicsTick() {
    if (!movement) return;
    debugLog("CalcDesiredvelocity");
    debugLog("Acceleration");
    debugLog("ground friction");
    Move(moveSpeed);
}

// The distance multiplier goes from 1 at rest to 4/3 at moveSpeed: 7.5 of 15 gives 0.5 / 3 + 1,
// about 1.17.
void BaseControllerCharactor::Animate() {
    // The view pulls back as the horse speeds up.
    if (cam && movement) cam->distanceMultiplier = speedFraction() / 3.0f + 1.0f;
    animateMotion(false, false);
}

} // namespace hr
