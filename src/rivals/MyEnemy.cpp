/*
 * Adds race start, jump and game over to the RivalBrain state machine, with the animator signals
 * they need. Enabling puts the rival back at its start and, in the Passive mood, sends it straight
 * into the chase; onFrame then steps the current state until dead is set. Jump only changes the
 * state, and the next step runs StartJump through jumpStateFrame.
 */
#include "rivals/MyEnemy.h"

#include "platform/Animator.h"
#include "platform/AudioClip.h"
#include "platform/Engine.h"
#include "platform/NavAgent.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"

namespace hr {

void MyEnemy::reflect(TypeBuilder<MyEnemy>& t) {
    t.field("runSpeed", &MyEnemy::runSpeed)
        .field("wanderRadius", &MyEnemy::wanderRadius)
        .field("gaitSpread", &MyEnemy::gaitSpread)
        .field("currentTarget", &MyEnemy::currentTarget)
        .field("dead", &MyEnemy::dead)
        .field("mood", &MyEnemy::mood)
        .field("riderAnimator", &MyEnemy::riderAnimator)
        .field("isGrouded", &MyEnemy::isGrouded)
        .method("StartRace", &MyEnemy::StartRace)
        .method("GetHeight", &MyEnemy::GetHeight)
        .method("GameOver", &MyEnemy::GameOver)
        .method("Jump", &MyEnemy::Jump)
        .method("StartChase", &MyEnemy::StartChase)
        .method("StartIdle", &MyEnemy::StartIdle)
        .method("StartJump", &MyEnemy::StartJump)
        .method("Repositioning", &MyEnemy::Repositioning)
        .method("TargetExit", &MyEnemy::TargetExit)
        .method("AgentRun", &MyEnemy::AgentRun)
        .method("AgentStop", &MyEnemy::AgentStop)
        .method("HorseFootSteps1", &MyEnemy::HorseFootSteps1)
        .method("HorseFootSteps2", &MyEnemy::HorseFootSteps2)
        .method("HorseJump", &MyEnemy::HorseJump)
        .method("PlaySoundWithPitch", &MyEnemy::PlaySoundWithPitch);
}

void MyEnemy::onCreate() {
    // With several rivals, the last one created holds this reference.
    instance.reset(this);
    rigidbody.reset(getComponent<RigidBody>());
    RivalBrain::onCreate();
}

void MyEnemy::chooseTarget() {
    if (!currentTarget) {
        SceneObject* t = scene().findWithTag("AiTarget");
        if (t) currentTarget.reset(&t->transform());
    }
}

void MyEnemy::onEnable() {
    returnToStart();
    // Disabling resets any mood but Dead to Passive, so a rival switched off and on again races
    // anew.
    if (mood == Mood::Passive) StartRace();
}

void MyEnemy::onFrame() {
    if (dead) return;
    // A developer control that lifts every live rival; off unless the run asks for developer keys.
    if (engine().devKeys() && input().getKeyDown(Key::Space) && rigidbody)
        rigidbody->addForce(transform().up() * 500.0f, ForceMode::Impulse);
    stepState();
}

void MyEnemy::StartRace() {
    StartChase();
    if (riderAnimator) riderAnimator->setBool("RGallop", true);
}

void MyEnemy::GameOver() {
    // Once dead is set, onFrame returns early and the idle timer no longer runs. StartIdle sends
    // the agent to the rival's own position, which ends the run; returnToStart clears the flag.
    dead = true;
    StartIdle();
}

void MyEnemy::Jump() {
    state = States::Jump;
}

// StartChase calls this, so starting a chase also clears the jump that StartJump signalled.
void MyEnemy::signalChase() {
    isGrouded = true;
    if (anim) {
        anim->setBool("Jump", false);
        anim->setBool("isGrounded", true);
    }
}

void MyEnemy::signalIdle() {
    if (anim) anim->setBool("isGrounded", false);
}

// Runs on each frame of the Jump state; a runSpeed of 12 gives 6 until StartChase sets the full
// speed again.
void MyEnemy::StartJump() {
    if (agent) agent->setSpeed(runSpeed * 0.5f);
    if (anim) anim->setBool("Jump", true);
}

void MyEnemy::AgentRun() {
    if (!agent) return;
    agent->updatePosition = true;
    agent->updateRotation = true;
    agent->setStopped(false);
}

// Leaves the state alone, so a chase goes on setting destinations while the agent is stopped;
// AgentRun reverses all three settings.
void MyEnemy::AgentStop() {
    if (!agent) return;
    agent->updatePosition = false;
    agent->updateRotation = false;
    agent->setStopped(true);
}

} // namespace hr
