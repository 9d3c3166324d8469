/*
 * Moves the camera toward the target plus offset on physics ticks, then aims it; without a target
 * it stays put.
 */
#include "locomotion/CameraFollow.h"

#include "platform/Math.h"

namespace hr {

Ref<CameraFollow> CameraFollow::instance;

void CameraFollow::reflect(TypeBuilder<CameraFollow>& t) {
    t.field("target", &CameraFollow::target)
        .field("smoothSpeed", &CameraFollow::smoothSpeed)
        .field("offset", &CameraFollow::offset);
}

void CameraFollow::onPhysicsTick() {
    Transform* t = target.get();
    if (!t) return;
    glm::vec3 desired = t->position() + offset;
    // Per tick, independent of the tick length; above 1 it simply snaps.
    float f = math::clamp01(smoothSpeed);
    glm::vec3 pos = transform().position();
    // At 0.125 a gap of 8 shrinks to 7, then to 6.125.
    transform().setPosition(pos + (desired - pos) * f);
    // Aims from the position just set.
    transform().lookAt(t->position());
}

} // namespace hr
