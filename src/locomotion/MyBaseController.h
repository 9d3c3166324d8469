#pragma once
// The player's horse: stands until the race starts, then gallops along its own facing at cruising
// speed (faster while "Run" is held), turns by 5-degree steps of a target heading that it eases
// toward, and jumps with "Jump" (higher while the button stays held). Movement is physical: each
// physics tick hands a desired velocity to the character motor on the same object.
#include <glm/glm.hpp>

#include "locomotion/CharacterControllerBase.h"

namespace hr {

class MyBaseController : public CharacterControllerBase {
public:
    using CharacterControllerBase::dead;          // tunable; set when the level completes
    using CharacterControllerBase::movestate;     // tunable; nothing reads it
    using CharacterControllerBase::riderAnimator; // tunable, optional
    using CharacterControllerBase::runSpeed;      // tunable, while "Run" is held
    float rotatLerpSpeed = 0.5f;                  // tunable, fraction of the heading gap closed per second
    float rotatAngelValue = 5.0f;                 // tunable, degrees per turn

    void onStart() override;
    void onFrame() override;
    void onPhysicsTick() override;

    // ---- operations called by the race and bound by content ----
    using CharacterControllerBase::StartRace;
    void RightTurn();
    void LeftTurn();
    using CharacterControllerBase::GetHeight;
    using CharacterControllerBase::Jump1;
    using CharacterControllerBase::Run;

    // ---- read-outs for the race and for tests ----
    bool hasStarted() const { return startRace; }
    float targetHeading() const { return rotatVal; }
    glm::vec3 targetEuler() const { return rotatAngel; }
    bool headingEasing() const { return isRotationLerp; }
    bool running() const { return run; }

    static void reflect(TypeBuilder<MyBaseController>& t);

protected:
    void Animate() { animateMotion(true, true); }
    void HandleInput() { turnMoveDirectionByCamera(); }
    void HandleInput1();
    void Move() { CharacterControllerBase::Move(run ? runSpeed : moveSpeed); }
    glm::vec3 CalcDesiredVelocity() const { return _moveDirection * moveSpeed; }
    glm::vec3 CalcDesiredVelocityrunspeed() const { return _moveDirection * runSpeed; }

    bool isRotationLerp = false;
    glm::vec3 rotatAngel{0.0f};
    float rotatVal = 0.0f;
};

} // namespace hr
