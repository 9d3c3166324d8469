/*
 * Carries out a horse's reactions to water, hurdles and the finish line, with their sounds,
 * effects and animation. The finish runs in two stages that share the clock's time scale:
 * finishCrossed slows it to half, and LevelComplete restores it and ends the level. A broken
 * hurdle is handed over piece by piece to physics.
 */
#include "rivals/HorseActions.h"

#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "platform/Animator.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"
#include "race/HealthManager.h"

namespace hr {

void HorseActions::onStart() {
    // References already set are kept. The body is looked up only together with the controller, so
    // a controller set beforehand leaves horse_rigidboy as it was.
    if (!horseController) {
        horseController.reset(getComponent<MyBaseController>());
        if (horseController) horse_rigidboy.reset(horseController->getComponent<RigidBody>());
    }
    if (!anim) anim.reset(getComponent<Animator>());
    health.reset(getComponent<HealthManager>());
}

void HorseActions::waterEntered(Collider& water) {
    debugLog("water hit.....");
    if (GamePlaySounds::instance) GamePlaySounds::instance->WaterSplashEnter();
    if (GameManager::inst) GameManager::inst->PlayWaterSplash(water.transform().position());
    if (horse_rigidboy) horse_rigidboy->drag = waterDrag;
}

void HorseActions::waterLeft() {
    debugLog("water Exit.....");
    if (GamePlaySounds::instance) GamePlaySounds::instance->WaterSplashExit();
    // Leaving sets a fixed drag of 1, whatever it was before the water.
    if (horse_rigidboy) horse_rigidboy->drag = 1.0f;
}

void HorseActions::finishCrossed(Collider& finish) {
    debugLog("finish line crossed");
    clock().setTimeScale(0.5f);
    if (PlayerCamera::instance && PlayerCamera::instance->target)
        if (auto* a = PlayerCamera::instance->target->sceneObject().getComponent<Animator>())
            a->setEnabled(true);
    // A jump already playing over the line carries on instead of being restarted.
    if (anim && !anim->isCurrentStateTag("Jump1")) anim->crossFade("Jump1", 0.1f);
    scheduleCompletion(finish);
}

void HorseActions::hurdleHit(const std::string& tag) {
    if (tag == "singlehurdle") debugLog("single hurdle hit");
}

void HorseActions::hurdleBreak(Collider& hurdle) {
    SceneObject& h = hurdle.sceneObject();
    if (auto* capsule = h.getComponent<CapsuleCollider>()) capsule->setEnabled(false);
    for (int i = 0; i < h.transform().childCount(); ++i) {
        SceneObject& piece = h.transform().child(i)->sceneObject();
        // Each direct child draws its own number, bounded by the piece count, so the pieces are
        // not all pushed alike.
        Addrigidboy(piece.getComponent<RigidBody>(), random().range(0, h.transform().childCount()));
    }
}

void HorseActions::Addrigidboy(RigidBody* body, int value) {
    if (body) {
        // A kinematic body ignores forces and gravity, so it has to become dynamic before the
        // push.
        body->setIsKinematic(false);
        body->useGravity = true;
    }
    push(body, value);
}

void HorseActions::LevelComplete() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->RaceWinAudio();
    if (anim) {
        anim->setBool("Sprint", false);
        anim->crossFade("H_Idle_01", 0.1f);
    }
    // Ends the slow motion begun at the finish line.
    clock().setTimeScale(1.0f);
    if (GameManager::inst) GameManager::inst->LevelComplete();
    if (EnemySpwaner::inst)
        for (auto& r : EnemySpwaner::inst->enemyClone) {
            debugLog("animator");
            // Entries can be empty; the rest stop animating in their current pose.
            if (r)
                if (auto* a = r->getComponent<Animator>()) a->setEnabled(false);
        }
}

} // namespace hr
