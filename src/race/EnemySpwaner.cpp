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

namespace {

// Calls `f` on each spawned rival's MyEnemy, or on its RivalLeap driver where it has the older
// brain (which has no start or halt of its own), so the water-jump rivals start and stop with the
// others. It walks a copy: a rival's start or stop may not change the list under us.
template <class F> void eachRival(std::vector<Ref<SceneObject>> rivals, F&& f) {
    for (auto& r : rivals) {
        if (!r) continue;
        if (auto* brain = r->getComponent<MyEnemy>())
            f(*brain);
        else if (auto* leap = r->getComponent<RivalLeap>())
            f(*leap);
    }
}

} // namespace

void EnemySpwaner::EnemyRaceStart() {
    eachRival(enemyClone, [](auto& rival) { rival.StartRace(); });
}

void EnemySpwaner::GameOver() {
    eachRival(enemyClone, [](auto& rival) { rival.GameOver(); });
}

void EnemySpwaner::haltRivals() {
    // A field of water-jump rivals has no MyEnemy at all, so the spawner's own list counts too.
    if (inst && (MyEnemy::instance || !inst->enemyClone.empty())) inst->GameOver();
}

} // namespace hr
