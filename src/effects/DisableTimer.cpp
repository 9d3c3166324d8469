/*
 * Each activation schedules DisableThis by name, and that call deactivates the object.
 */
#include "effects/DisableTimer.h"

namespace hr {

void DisableTimer::onEnable() {
    schedule("DisableThis", time);
}

void DisableTimer::DisableThis() {
    sceneObject().setActive(false);
}

} // namespace hr
