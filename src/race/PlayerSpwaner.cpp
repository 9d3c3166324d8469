/*
 * The work is spread over the component's life: creation finds the cameras and loads the horse,
 * enabling gathers the gates, and InstiateHorse spawns the horse and starts the countdown. The
 * countdown runs as a routine beside the spawned horse and ends by starting the race, then the
 * rivals. The game manager and rival spawner are reached through their shared instances, and a
 * step whose instance is absent is skipped.
 */
#include "race/PlayerSpwaner.h"

#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void PlayerSpwaner::onCreate() {
    camefollow.reset(scene().findComponent<OrbitCamera>());
    playerCam.reset(scene().findComponent<PlayerCamera>());
    cinBrain.reset(camefollow ? camefollow->getComponent<CameraRigBrain>() : nullptr);
    current_Player = prefs().getInt(PrefKeys::kCurrentPlayerSelect, 0);
    // The horse is read while the level loads; a mistake is reported when it would be spawned.
    try {
        horse_ = resources().loadTemplate("Horse/MyHorse" + std::to_string(current_Player));
        scene().prepare(horse_);
    } catch (const LoadError& e) {
        horseError_ = e.what();
    }
}

void PlayerSpwaner::onEnable() {
    gateObjects.clear();
    for (SceneObject* g : scene().findAllWithTag("Door"))
        gateObjects.push_back(Ref<SceneObject>(g));
    schedule("GetAnimator", 2.0f);
}

void PlayerSpwaner::GetAnimator() {
    GameManager* gm = GameManager::inst.get();
    if (!gm) return;
    // Keeps the same length and order as gateObjects, so an index means the same gate in both; a
    // gate that no longer exists leaves an empty slot.
    gm->doorAnimators.assign(gateObjects.size(), Ref<Animator>());
    for (size_t i = 0; i < gateObjects.size(); ++i)
        if (gateObjects[i]) gm->doorAnimators[i].reset(gateObjects[i]->getComponent<Animator>());
}

void PlayerSpwaner::InstiateHorse() {
    debugLog("asod");
    GameManager* gm = GameManager::inst.get();
    if (gm && gm->fadeInOut) gm->fadeInOut->setActive(true);
    // The routine opens with a wait, so the horse below is spawned before the countdown shows
    // anything.
    startRoutine(CountDown());
    if (gm) gm->time = true;
    if (!horseError_.empty())
        reportContentError("PlayerSpwaner on '" + sceneObject().name() + "', current_Player " +
                           std::to_string(current_Player) + ": " + horseError_);
    player.reset(scene().instantiate(horse_, transform().position(), transform().rotation()));
    if (gm && player) gm->horseController.reset(player->getComponent<MyBaseController>());
    if (cinBrain) cinBrain->setEnabled(false);
    // Looked up after the spawn, so that a tag carried by the new horse can be found.
    SceneObject* followed = scene().findWithTag("Player");
    if (camefollow) camefollow->setTarget(followed ? &followed->transform() : nullptr);
    // PlayerCamera takes precedence: when there is one, the orbit camera still gets its target but
    // is switched off.
    if (playerCam) {
        SceneObject* target = scene().findWithTag("CameraTarget");
        playerCam->target.reset(target ? &target->transform() : nullptr);
        playerCam->setEnabled(true);
        if (camefollow) camefollow->setEnabled(false);
    } else if (camefollow) {
        camefollow->setEnabled(true);
    }
}

Routine PlayerSpwaner::CountDown() {
    // The waits add up: the countdown object appears after 1.5 s and the race starts after 1.5 +
    // 1.0 + 3.21 = 5.71 s. The instances are tested again after the waits, as they may have gone
    // in the meantime.
    co_await seconds(1.5f);
    if (GameManager::inst && GameManager::inst->countDown) GameManager::inst->countDown->setActive(true);
    co_await seconds(1.0f);
    co_await seconds(3.21f);
    if (GameManager::inst && GameManager::inst->controls) GameManager::inst->controls->setActive(true);
    if (GameManager::inst) GameManager::inst->RaceStart();
    if (EnemySpwaner::inst) EnemySpwaner::inst->EnemyRaceStart();
}

} // namespace hr
