#include "race/EnemySpwaner.h"

#include "platform/Scene.h"
#include "rivals/MyEnemy.h"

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

void EnemySpwaner::EnemyRaceStart() {
    auto rivals = enemyClone; // a rival's start may not change the list under us
    for (auto& r : rivals)
        if (r)
            if (auto* brain = r->getComponent<MyEnemy>()) brain->StartRace();
}

void EnemySpwaner::GameOver() {
    auto rivals = enemyClone;
    for (auto& r : rivals)
        if (r)
            if (auto* brain = r->getComponent<MyEnemy>()) brain->GameOver();
}

} // namespace hr
