/*
 * Start queues OffObject by its reflected name, to run after offTime.
 */
#include "effects/SceneObjectHandler.h"

namespace hr {

void SceneObjectHandler::onStart() {
    schedule("OffObject", offTime);
}

void SceneObjectHandler::OffObject() {
    sceneObject().setActive(false);
}

} // namespace hr
