#pragma once
// Turn buttons and tilt leans steer a horse the same way: each one moves an absolute target yaw by a
// fixed step (starting from 0 whatever the heading at spawn), and the facing is eased toward it.
#include <glm/glm.hpp>

#include "platform/Math.h"
#include "platform/Transform.h"

namespace hr::heading {

// Moves the target yaw by `delta` degrees; the easing is on from the first step for good.
inline void step(float& targetYaw, glm::vec3& targetEuler, bool& easing, float delta) {
    targetYaw += delta;
    targetEuler = {0.0f, targetYaw, 0.0f};
    easing = true;
}

// Normalized linear interpolation toward the target orientation by `fraction` (clamped to [0, 1]);
// pitch and roll ease back to level along with the heading.
inline void ease(Transform& t, glm::vec3 targetEuler, float fraction) {
    t.setRotation(math::nlerp(t.rotation(), math::fromEuler(targetEuler), fraction));
}

} // namespace hr::heading
