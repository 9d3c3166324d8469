#pragma once
// The chase camera: stays `distance` behind its target horizontally and `height` above it, turning
// with the target's heading and following its height with damping, always looking at it.
#include "platform/Component.h"
#include "platform/Registry.h"

namespace hr {

class PlayerCamera : public Component {
public:
    static Ref<PlayerCamera> instance; // the last chase camera created

    Ref<Transform> target;        // set by the player spawn
    float distance = 15.0f;       // horizontal, behind the target
    float height = 5.0f;          // above the target
    float heightDamping = 3.0f;   // fraction per second
    float rotationDamping = 3.0f; // fraction per second

    void onCreate() override { instance.reset(this); }
    void onFrame() override;

    static void reflect(TypeBuilder<PlayerCamera>& t);
};

} // namespace hr
