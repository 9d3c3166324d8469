#pragma once
// Tilt-steered horse on a rigid body: from the start on, each physics tick gives it an impulse
// along its facing (runSpeed, or sprintSpeed while sprinting: with the defaults the smaller push).
#include "locomotion/TiltSteeringBase.h"
#include "platform/RigidBody.h"

namespace hr {

class HorseController : public TiltSteeringBase {
public:
    Ref<RigidBody> rb; // tunable; the object's own when not given

    void onStart() override;
    void onPhysicsTick() override;
    // Without a rigid body nothing at all happens; else the body is released, then the gallop.
    void StartRace() override;

    static void reflect(TypeBuilder<HorseController>& t) {
        t.field("rb", &HorseController::rb);
        reflectShared(t);
    }

protected:
    // Releases the body from kinematic; false when there is none.
    bool releaseBody();
};

} // namespace hr
