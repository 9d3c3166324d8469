#include "locomotion/PlayerHealth.h"

#include "platform/Collider.h"
#include "race/GameManager.h"

namespace hr {

void PlayerHealth::onCollisionEnter(const Collision& c) {
    if (c.object && c.object->compareTag("hit") && GameManager::inst) GameManager::inst->SendDemage(0.1f);
}

void PlayerHealth::onTriggerEnter(Collider& other) {
    if (!GameManager::inst) return;
    if (other.sceneObject().compareTag("hit"))
        GameManager::inst->SendDemage(0.0002f);
    else if (other.sceneObject().compareTag("save"))
        GameManager::inst->Savelife(0.4f);
}

} // namespace hr
