/*
 * Cameras enter a per-scene registry when created and leave it when destroyed, and the main-camera
 * lookup searches that list instead of the scene's objects. The orbit camera works separately:
 * late in each frame it reads its target's heading and position, eases its own stored heading and
 * places its transform from that.
 */
#include "platform/Camera.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Scene.h"

namespace hr {

void Camera::reflect(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("isMain", &Camera::isMain);
}

void Camera::onCreate() {
    scene().system<CameraRegistry>().add(*this);
}

void Camera::onDestroy() {
    if (auto* r = scene().findSystem<CameraRegistry>()) r->remove(*this);
}

void CameraRegistry::remove(Camera& c) {
    // Null references are swept out along with the camera being removed.
    cameras_.erase(std::remove_if(cameras_.begin(), cameras_.end(),
                                  [&](const Ref<Camera>& r) { return !r || r.get() == &c; }),
                   cameras_.end());
}

Camera* Camera::main(const Scene& scene) {
    auto* registry = scene.findSystem<CameraRegistry>();
    if (!registry) return nullptr;
    auto usable = [](const Camera* c) {
        return c && c->enabled() && c->sceneObject().activeInHierarchy() &&
               !c->sceneObject().destroyPending();
    };
    // Two passes, so a usable camera marked isMain wins over a tagged one registered before it.
    for (auto& r : registry->cameras())
        if (usable(r.get()) && r->isMain) return r.get();
    for (auto& r : registry->cameras())
        if (usable(r.get()) && r->sceneObject().compareTag("MainCamera")) return r.get();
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
    float wanted = t->heading() + yawOffset;
    // The first update after enabling jumps straight to the wanted heading, so the view does not
    // swing round from a stale one.
    if (snapNext_ || followRate <= 0.0f) {
        heading_ = wanted;
        snapNext_ = false;
    } else {
        // At followRate 5 and a frame of 1/60 s, about 8% of the remaining turn is covered.
        heading_ = math::lerpAngle(heading_, wanted, followRate * clock().deltaTime());
    }
    glm::vec3 back = math::fromEuler({0.0f, heading_, 0.0f}) * glm::vec3(0, 0, 1);
    glm::vec3 focus = t->position() + glm::vec3(0, lookHeight, 0);
    // With the default fields the camera sits 8 units behind and 3 above the target's origin and
    // aims 1 above it. Only the heading is eased; the position follows at once.
    glm::vec3 pos = t->position() - back * (distance * distanceMultiplier) + glm::vec3(0, height, 0);
    transform().setPosition(pos);
    transform().lookAt(focus);
}

} // namespace hr
