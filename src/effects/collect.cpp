#include "effects/collect.h"

#include "platform/Clock.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace hr {

void collect::onFrame() {
    Transform& t = transform();
    t.setRotation(t.rotation() * math::fromEuler(anglesToRotate * clock().deltaTime()));
}

void collect::onTriggerEnter(Collider&) {
    scene().destroy(sceneObject());
}

} // namespace hr
