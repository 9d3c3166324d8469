#pragma once
// Rival form of the motor-driven horse controller: it steers toward a target object from its
// first frame on (no turns, no heading easing, no run button) and keeps the jump of the player's
// controller. The target comes from scene data or, when none is given, the level's "AiTarget".
#include "locomotion/CharacterControllerBase.h"

namespace hr {

class EnemyAIController : public CharacterControllerBase {
public:
    using CharacterControllerBase::movestate;     // tunable; nothing reads it
    using CharacterControllerBase::riderAnimator; // tunable, optional
    using CharacterControllerBase::runSpeed;      // tunable
    Ref<Transform> target;

    void onStart() override;
    void onFrame() override;
    void onPhysicsTick() override;

    using CharacterControllerBase::GetHeight;
    using CharacterControllerBase::Run;
    using CharacterControllerBase::StartRace;
    void Jump1();

    bool hasStarted() const { return startRace; }

    static void reflect(TypeBuilder<EnemyAIController>& t);

protected:
    // Toward the target's position, laid flat and clamped to length 1: full speed from a unit away,
    // slowing to a stop on it. Without a target the direction stays as it is.
    void steerTowardTarget();
    void Animate() { animateMotion(true, false); }
    void whileJumping() override { debugLog("isjumping"); }
    void onTakeOff() override { debugLog("jjumpfalse"); }
};

} // namespace hr
