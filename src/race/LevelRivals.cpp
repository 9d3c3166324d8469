/*
 * Prepares the level's rival templates on creation, then on start writes them over the spawner's
 * list, unless rivals already exist or outnumber the start points.
 */
#include "race/LevelRivals.h"

#include "platform/Scene.h"
#include "race/EnemySpwaner.h"

namespace hr {

void LevelRivals::onCreate() {
    for (const Prefab& p : enemy)
        scene().prepare(p);
}

void LevelRivals::onStart() {
    EnemySpwaner* spawner = EnemySpwaner::inst.get();
    if (!spawner) return;
    if (!spawner->enemyClone.empty() || spawner->spwanPoints.size() < enemy.size()) {
        debugLog("LevelRivals: the spawner has already spawned, or has fewer start points than rivals");
        return;
    }
    spawner->enemy = enemy;
}

} // namespace hr
