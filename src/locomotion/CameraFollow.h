#pragma once
// A camera that keeps a fixed world offset from its target, closing a fraction of the gap every
// physics tick, and looks at the target.
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/Registry.h"

namespace hr {

class CameraFollow : public Component {
public:
    static Ref<CameraFollow> instance; // the last follow camera created

    Ref<Transform> target;
    float smoothSpeed = 0.125f; // fraction of the remaining distance per physics tick
    glm::vec3 offset{0.0f};     // world space

    void onCreate() override { instance.reset(this); }
    void onPhysicsTick() override;

    static void reflect(TypeBuilder<CameraFollow>& t);
};

} // namespace hr
