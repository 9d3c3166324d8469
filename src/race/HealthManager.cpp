/*
 * Lowers the horse's health on each hit, mirrors it on a slider found by tag, and fails the race
 * when it runs out.
 */
#include "race/HealthManager.h"

#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"

namespace hr {

void HealthManager::SetHealth() {
    SceneObject* o = scene().findWithTag("Slider");
    healthslider.reset(o ? o->getComponent<Slider>() : nullptr);
    if (healthslider) healthslider->setValue(static_cast<float>(currentHealth));
}

void HealthManager::Demage(int demage) {
    // Hits after health has run out stop here, so the failure music and `LevelFailed` are not
    // triggered again.
    if (currentHealth <= 0) {
        debugLog("currenthlth zero");
        return;
    }
    currentHealth -= demage;
    if (healthslider) healthslider->setValue(static_cast<float>(currentHealth));
    if (currentHealth <= 0) {
        if (GamePlaySounds::instance) GamePlaySounds::instance->RaceFailedAudio();
        if (GameManager::inst) GameManager::inst->LevelFailed();
    }
}

} // namespace hr
