#include "platform/Camera.h"

#include "platform/Clock.h"
#include "platform/Scene.h"

namespace hr {

void Camera::reflect(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("isMain", &Camera::isMain);
}

Camera* Camera::main(const Scene& scene) {
    auto cams = scene.findComponents<Camera>();
    for (Camera* c : cams)
        if (c->enabled() && c->isMain) return c;
    for (Camera* c : cams)
        if (c->enabled() && c->sceneObject().compareTag("MainCamera")) return c;
    return nullptr;
}

void OrbitCamera::reflect(TypeBuilder<OrbitCamera>& t) {
    t.field("target", &OrbitCamera::target)
        .field("distance", &OrbitCamera::distance)
        .field("distanceMultiplier", &OrbitCamera::distanceMultiplier)
        .field("height", &OrbitCamera::height)
        .field("lookHeight", &OrbitCamera::lookHeight)
        .field("yawOffset", &OrbitCamera::yawOffset)
        .field("followRate", &OrbitCamera::followRate);
}

void OrbitCamera::onLateFrame() {
    Transform* t = target.get();
    if (!t) return;
    float wanted = t->eulerAngles().y + yawOffset;
    if (snapNext_ || followRate <= 0.0f) {
        heading_ = wanted;
        snapNext_ = false;
    } else {
        heading_ = math::lerpAngle(heading_, wanted, followRate * clock().deltaTime());
    }
    glm::vec3 back = math::fromEuler({0.0f, heading_, 0.0f}) * glm::vec3(0, 0, 1);
    glm::vec3 focus = t->position() + glm::vec3(0, lookHeight, 0);
    glm::vec3 pos = t->position() - back * (distance * distanceMultiplier) + glm::vec3(0, height, 0);
    transform().setPosition(pos);
    transform().lookAt(focus);
}

} // namespace hr
