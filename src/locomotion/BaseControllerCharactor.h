#pragma once
// Free-roaming form of the motor-driven horse controller: the move direction comes from the
// on-screen axes (or the horse's own facing when both are at rest), turned by the main camera's
// heading. No race start, no turns, no run button; it stops for good once `gameover` is set.
#include "locomotion/CharacterControllerBase.h"

namespace hr {

class BaseControllerCharactor : public CharacterControllerBase {
public:
    BaseControllerCharactor() { moveSpeed = 15.0f; }

    bool gameover = false; // never set by code

    void onStart() override;
    void onFrame() override;
    void onPhysicsTick() override;

    static void reflect(TypeBuilder<BaseControllerCharactor>& t);

protected:
    void Animate();
};

} // namespace hr
