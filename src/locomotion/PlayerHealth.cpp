/*
 * Sorts contacts by the other object's tag: "hit" costs health through the race director and shows
 * feedback, "save" gives some back. A solid collision passes 0.1 and a trigger 0.0002, and without
 * a director neither has an effect.
 */
#include "locomotion/PlayerHealth.h"

#include "effects/PoolManager.h"
#include "platform/Collider.h"
#include "platform/Scene.h"
#include "race/GameManager.h"

namespace hr {

namespace {
// Feedback of a hit: the overlay blinks once (it blinks on activation) and a pooled effect pops up.
void showHit(Scene& scene, glm::vec3 at, float amount) {
    if (GameManager::inst && GameManager::inst->hitBlink) {
        // Switching off first makes the activation a real change, so a hit during a blink starts
        // it again.
        GameManager::inst->hitBlink->setActive(false);
        GameManager::inst->hitBlink->setActive(true);
    }
    if (auto* pools = scene.findComponent<PoolManager>()) pools->SendHitEffect(at, 2.0f, true, amount);
}
} // namespace

void PlayerHealth::onCollisionEnter(const Collision& c) {
    if (!c.object || !c.object->compareTag("hit") || !GameManager::inst) return;
    GameManager::inst->SendDemage(0.1f);
    showHit(scene(), transform().position(), 0.1f);
}

void PlayerHealth::onTriggerEnter(Collider& other) {
    if (!GameManager::inst) return;
    if (other.sceneObject().compareTag("hit")) {
        GameManager::inst->SendDemage(0.0002f);
        showHit(scene(), transform().position(), 0.0002f);
    } else if (other.sceneObject().compareTag("save"))
        GameManager::inst->Savelife(0.4f);
}

} // namespace hr
