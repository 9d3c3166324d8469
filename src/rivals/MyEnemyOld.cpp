/*
 * Drives a rival through RivalBrain's states, signalling mostly by the animator's "State" number.
 * Enabling only returns it to its start; the chase waits for StartRace. Jump switches the
 * animation while the brain stays in its current state, and entering a jump zone raises the jump
 * flag, which stays up until Jumpfalse.
 */
#include "rivals/MyEnemyOld.h"

#include "platform/Animator.h"
#include "platform/Collider.h"
#include "platform/Scene.h"

namespace hr {

void MyEnemyOld::reflect(TypeBuilder<MyEnemyOld>& t) {
    t.field("runSpeed", &MyEnemyOld::runSpeed)
        .field("wanderRadius", &MyEnemyOld::wanderRadius)
        .field("gaitSpread", &MyEnemyOld::gaitSpread)
        .field("currentTarget", &MyEnemyOld::currentTarget)
        .field("mood", &MyEnemyOld::mood)
        .field("jump", &MyEnemyOld::jump)
        .method("StartRace", &MyEnemyOld::StartRace)
        .method("GetHeight", &MyEnemyOld::GetHeight)
        .method("Jump", &MyEnemyOld::Jump)
        .method("Jumpfalse", &MyEnemyOld::Jumpfalse)
        .method("Repositioning", &MyEnemyOld::Repositioning)
        .method("TargetExit", &MyEnemyOld::TargetExit)
        .method("HorseFootSteps1", &MyEnemyOld::HorseFootSteps1)
        .method("HorseFootSteps2", &MyEnemyOld::HorseFootSteps2)
        .method("HorseJump", &MyEnemyOld::HorseJump);
}

void MyEnemyOld::chooseTarget() {
    SceneObject* t = scene().findWithTag("AiTarget");
    currentTarget.reset(t ? &t->transform() : nullptr);
}

void MyEnemyOld::onEnable() {
    // Replaces even the Dead mood, which onDisable leaves in place.
    mood = Mood::Active;
    returnToStart();
}

void MyEnemyOld::onFrame() {
    if (dead) return;
    stepState();
}

void MyEnemyOld::StartRace() {
    StartChase();
    if (anim) anim->setInteger("State", 2);
}

// StartChase calls this, so a chase resumed by TargetExit also moves the animator on from the idle
// value 0.
void MyEnemyOld::signalChase() {
    if (anim) anim->setInteger("State", 2);
}

void MyEnemyOld::Jump() {
    if (!anim) return;
    // While layer 0 is in a state tagged "Jump1" a repeated call changes nothing, so the jump is
    // not signalled again midway.
    if (anim->isCurrentStateTag("Jump1", 0)) return;
    debugLog("jump");
    anim->setInteger("State", 10);
}

void MyEnemyOld::onTriggerEnter(Collider& other) {
    SceneObject& zone = other.sceneObject();
    if (!zone.compareTag("EnemyJump")) return;
    debugLog("enemyjum0");
    zone.setActive(false);
    debugLog(zone.tag());
    jump = true;
    if (anim) anim->setBool("Jump", true);
}

} // namespace hr
