#pragma once
// Tilt-steered horse on a capsule mover: pushed along its facing at runSpeed from its first physics
// tick (before the start as well), steered by tilt leans and the turn buttons.
#include "locomotion/TiltSteeringBase.h"

namespace hr {

class CapsuleMover;

class MyHorseController : public TiltSteeringBase {
public:
    void onStart() override;
    void onPhysicsTick() override;

    CapsuleMover* mover() const { return characterController.get(); }

    static void reflect(TypeBuilder<MyHorseController>& t) { reflectShared(t); }

private:
    Ref<CapsuleMover> characterController;
};

} // namespace hr
