/*
 * Makes a rival jump on entering a jump zone and lets struck hurdle pieces fall. Entering clears
 * check, which blocks further jumps until CheckTrue, scheduled on leaving, sets it again 0.2
 * seconds later.
 */
#include "rivals/EnemyInteractions.h"

#include "platform/Collider.h"
#include "platform/RigidBody.h"
#include "rivals/MyEnemy.h"

namespace hr {

void EnemyInteractions::onEnable() {
    enemyAI.reset(getComponent<MyEnemy>());
}

void EnemyInteractions::onTriggerEnter(Collider& other) {
    if (!other.sceneObject().compareTag("EnemyJump") || !check) return;
    if (enemyAI) enemyAI->Jump();
    check = false;
}

void EnemyInteractions::onTriggerExit(Collider& other) {
    if (other.sceneObject().compareTag("EnemyJump") && !check) schedule("CheckTrue", 0.2f);
}

void EnemyInteractions::onCollisionEnter(const Collision& c) {
    if (c.object && c.object->compareTag("hurdle") && c.rigidbody) c.rigidbody->useGravity = true;
}

} // namespace hr
