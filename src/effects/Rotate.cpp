/*
 * Keeps its own copy of the Euler angles, read at start and written back every frame.
 */
#include "effects/Rotate.h"

#include "platform/Clock.h"

namespace hr {

void Rotate::onStart() {
    angle = transform().eulerAngles();
}

void Rotate::onFrame() {
    angle.y += clock().deltaTime() * 100.0f;
    transform().setEulerAngles(angle);
}

} // namespace hr
