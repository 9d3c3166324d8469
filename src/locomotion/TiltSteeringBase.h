#pragma once
// What the three tilt-steered horse controllers share: the tilt leans (a lean beyond the threshold
// moves the target heading by one step, at most once per half second per side), the turn buttons,
// the heading easing after the start, and the sprint, jump and gallop animation writes. The forms
// differ only in what moves the body: a capsule mover, rigid-body impulses or a navigation agent.
#include <glm/glm.hpp>

#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Registry.h"

namespace hr {

class TiltSteeringBase : public Component {
public:
    Ref<Animator> animator;           // tunable; the object's own when not given
    Ref<Animator> riderAnimator;      // tunable, optional
    float runSpeed = 500.0f;          // tunable, forward speed of the push
    float sprintSpeed = 10.0f;        // tunable
    float sprintAnimClipSpeed = 0.7f; // tunable, "SprintSpeed" when not sprinting
    bool isDevAccel = false;          // tunable, tilt steering on
    float rotatLerpSpeed = 0.5f;      // tunable, fraction of the heading gap closed per second
    float rotatAngelValue = 5.0f;     // tunable, degrees per step

    void onFrame() override;

    virtual void StartRace();
    void SprintDown();
    void SprintUp();
    virtual void Jump();
    void RightTurn();
    void LeftTurn();

    // ---- read-outs for tests and tools ----
    bool hasStarted() const { return startRace; }
    bool sprinting() const { return sprint; }
    float targetHeading() const { return rotatVal; }
    float tiltValue() const { return dirX; }
    bool rightLeanReady() const { return rightTilt; }
    bool leftLeanReady() const { return leftTilt; }

protected:
    // The scene-data fields and the operations every form has; each form adds its body's fields.
    template <class T> static void reflectShared(TypeBuilder<T>& t);

    // The first-frame lookup of the animator, when scene data gave none.
    void findAnimator();
    // Gallop animations, the started flag (when the form has one that counts) and the rider.
    void startAnimations(bool setStarted);

    Routine RightTilt();
    Routine LeftTilt();

    bool startRace = false;
    bool sprint = false;
    bool isRotationLerp = false;
    glm::vec3 rotatAngel{0.0f};
    float rotatVal = 0.0f;
    float dirX = 0.0f;
    float moveSpeed = 30.0f; // gain on the accelerometer reading
    bool rightTilt = true;
    bool leftTilt = true;
};

template <class T> void TiltSteeringBase::reflectShared(TypeBuilder<T>& t) {
    t.field("animator", &T::animator)
        .field("riderAnimator", &T::riderAnimator)
        .field("runSpeed", &T::runSpeed)
        .field("sprintSpeed", &T::sprintSpeed)
        .field("sprintAnimClipSpeed", &T::sprintAnimClipSpeed)
        .field("isDevAccel", &T::isDevAccel)
        .field("rotatLerpSpeed", &T::rotatLerpSpeed)
        .field("rotatAngelValue", &T::rotatAngelValue)
        .method("StartRace", &T::StartRace)
        .method("SprintDown", &T::SprintDown)
        .method("SprintUp", &T::SprintUp)
        .method("Jump", &T::Jump)
        .method("RightTurn", &T::RightTurn)
        .method("LeftTurn", &T::LeftTurn);
}

} // namespace hr
