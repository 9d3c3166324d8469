#include "race/EnemySpwaner.h"

#include "platform/Scene.h"
#include "rivals/MyEnemy.h"
#include "rivals/RivalLeap.h"

namespace hr {

void EnemySpwaner::EnemyInstantiate() {
    for (size_t i = 0; i < enemy.size(); ++i) {
        Transform* point = i < spwanPoints.size() ? spwanPoints[i].get() : nullptr;
        if (!point) {
            debugLog("rival " + std::to_string(i) + " has no start point");
            continue;
        }
        SceneObject* o = scene().instantiate(enemy[i], point->position(), point->rotation());
        if (o) enemyClone.push_back(Ref<SceneObject>(o));
    }
}

// The water-jump rivals' older brain has no start or halt of its own; their RivalLeap driver
// takes both, so they start and stop with the others.
void EnemySpwaner::EnemyRaceStart() {
    auto rivals = enemyClone; // a rival's start may not change the list under us
    for (auto& r : rivals) {
        if (!r) continue;
        if (auto* brain = r->getComponent<MyEnemy>())
            brain->StartRace();
        else if (auto* leap = r->getComponent<RivalLeap>())
            leap->StartRace();
    }
}

void EnemySpwaner::GameOver() {
    auto rivals = enemyClone;
    for (auto& r : rivals) {
        if (!r) continue;
        if (auto* brain = r->getComponent<MyEnemy>())
            brain->GameOver();
        else if (auto* leap = r->getComponent<RivalLeap>())
            leap->GameOver();
    }
}

void EnemySpwaner::haltRivals() {
    // A field of water-jump rivals has no MyEnemy at all, so the spawner's own list counts too.
    if (inst && (MyEnemy::instance || !inst->enemyClone.empty())) inst->GameOver();
}

} // namespace hr
