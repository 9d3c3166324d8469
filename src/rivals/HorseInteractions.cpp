/*
 * Gives the water, finish and hurdle hooks of HorseContacts their effects for the player's horse.
 * Crossing the finish slows the clock, switches off the controls and schedules LevelComplete,
 * which restores the clock and halts horse and rivals. A hurdle hit puts each child piece of the
 * hurdle under physics and sends it through Addrigidboy to the shared push.
 */
#include "rivals/HorseInteractions.h"

#include "locomotion/HorseController.h"
#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/NavObstacle.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"
#include "race/HealthManager.h"

namespace hr {

void HorseInteractions::onStart() {
    // A controller or animator already set is kept; health is looked up on this object regardless,
    // and without one hurdles cost nothing.
    if (!horseController) horseController.reset(getComponent<HorseController>());
    if (!anim) anim.reset(getComponent<Animator>());
    health.reset(getComponent<HealthManager>());
}

void HorseInteractions::waterEntered(Collider&) {
    if (GamePlaySounds::instance) GamePlaySounds::instance->WaterSplashEnter();
    if (GameManager::inst) GameManager::inst->PlayWaterSplash(transform().position());
}

void HorseInteractions::waterLeft() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->WaterSplashExit();
}

void HorseInteractions::finishCrossed(Collider& finish) {
    // At half speed the 5 s of game time set by scheduleCompletion would last about 10 s of real
    // time; LevelComplete puts the scale back to 1.
    clock().setTimeScale(0.5f);
    auto enableAnimatorOn = [](Transform* t) {
        if (!t) return;
        if (auto* a = t->sceneObject().getComponent<Animator>()) a->setEnabled(true);
    };
    if (auto* orbit = scene().findComponent<OrbitCamera>()) enableAnimatorOn(orbit->getTarget());
    if (PlayerCamera::instance) enableAnimatorOn(PlayerCamera::instance->target.get());
    if (GameManager::inst && GameManager::inst->controls) GameManager::inst->controls->setActive(false);
    if (auto* c = getComponent<MyBaseController>()) c->Jump1();
    scheduleCompletion(finish);
}

void HorseInteractions::hurdleBreak(Collider& hurdle) {
    SceneObject& h = hurdle.sceneObject();
    capsuleCollider.reset(h.getComponent<CapsuleCollider>());
    // The obstacle is looked for on the hurdle's parent, the capsule on the hurdle itself; either
    // may be absent.
    Transform* parent = h.transform().parent();
    navMeshObstacle.reset(parent ? parent->sceneObject().getComponent<NavObstacle>() : nullptr);
    if (capsuleCollider) capsuleCollider->setEnabled(false);
    // Rivals may now run through where the hurdle stood.
    if (navMeshObstacle) navMeshObstacle->setEnabled(false);
    for (int i = 0; i < h.transform().childCount(); ++i) {
        SceneObject& piece = h.transform().child(i)->sceneObject();
        // A piece that content gave a resting body already keeps that one, now under physics.
        RigidBody* body = piece.getComponent<RigidBody>();
        if (body) {
            body->setIsKinematic(false);
            body->setUseGravity(true);
        } else {
            body = piece.addComponent<RigidBody>();
        }
        // These fields are overwritten for each piece and end up holding the last one.
        rb.reset(body);
        collider.reset(piece.getComponent<Collider>());
        // The draw is made anew for each piece: with 4 pieces, 0 gives the configured force, 1 the
        // velocity change, 2 and 3 nothing.
        Addrigidboy(rb.get(), random().range(0, h.transform().childCount()), collider.get());
    }
}

void HorseInteractions::Addrigidboy(RigidBody* body, int value, Collider* pieceCollider) {
    push(body, value);
    // The freed piece lands solidly instead of falling through the track.
    if (pieceCollider) pieceCollider->setIsTrigger(false);
}

void HorseInteractions::LevelComplete() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->RaceWinAudio();
    clock().setTimeScale(1.0f);
    if (GameManager::inst) GameManager::inst->LevelComplete();
    if (auto* c = getComponent<MyBaseController>()) c->dead = true;
    EnemySpwaner::haltRivals();
}

} // namespace hr
