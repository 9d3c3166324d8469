/*
 * Eases the camera's heading and height towards the target's each frame, then rebuilds its
 * position from them, so the horizontal distance itself is not damped. The eased values are kept
 * nowhere but in the camera's own transform, which is therefore the starting point of the next
 * frame.
 */
#include "locomotion/PlayerCamera.h"

#include "platform/Clock.h"
#include "platform/Math.h"

namespace hr {

Ref<PlayerCamera> PlayerCamera::instance;

void PlayerCamera::reflect(TypeBuilder<PlayerCamera>& t) {
    t.field("target", &PlayerCamera::target)
        .field("distance", &PlayerCamera::distance)
        .field("height", &PlayerCamera::height)
        .field("heightDamping", &PlayerCamera::heightDamping)
        .field("rotationDamping", &PlayerCamera::rotationDamping);
}

void PlayerCamera::onFrame() {
    Transform* t = target.get();
    if (!t) return;
    float dt = clock().deltaTime();

    glm::vec3 targetPos = t->position(); // the camera's own moves below do not move its target
    float wantedHeading = t->heading();
    float wantedHeight = targetPos.y + height;
    float heading = transform().heading();
    float currentHeight = transform().position().y;

    // The short way round: 350 -> 10 passes through 0.
    heading = math::lerpAngle(heading, wantedHeading, rotationDamping * dt);
    // At 3 per second, a 0.02 s frame closes 6% of the gap: 0 towards 5 gives 0.3.
    currentHeight = math::lerp(currentHeight, wantedHeight, heightDamping * dt);

    glm::quat rotation = math::fromEuler({0.0f, heading, 0.0f});
    glm::vec3 pos = targetPos - rotation * glm::vec3(0, 0, 1) * distance;
    // The offset is level, so the height is set separately, before lookAt aims from the new place.
    pos.y = currentHeight;
    transform().setPosition(pos);
    transform().lookAt(targetPos);
}

} // namespace hr
