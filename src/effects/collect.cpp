#include "effects/collect.h"

#include "platform/Clock.h"
#include "platform/Collider.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace hr {

void collect::onFrame() {
    Transform& t = transform();
    t.setRotation(t.rotation() * math::fromEuler(anglesToRotate * clock().deltaTime()));
}

// Taken by the touch of a body, not by a sensing volume passing over it (the fight-music zone
// around the player's horse is a 5 m trigger).
void collect::onTriggerEnter(Collider& other) {
    if (other.isTrigger()) return;
    scene().destroy(sceneObject());
}

} // namespace hr
