#pragma once
// The rivals of a race: spawns them at their start points and passes start and stop to each.
#include "platform/Registry.h"

namespace hr {

class EnemySpwaner : public Component {
public:
    static inline Ref<EnemySpwaner> inst;

    std::vector<Ref<Transform>> spwanPoints;
    std::vector<Prefab> enemy;
    std::vector<Ref<SceneObject>> enemyClone;

    void onCreate() override { inst.reset(this); }
    void EnemyInstantiate();
    void EnemyRaceStart();
    void GameOver();
    // The end of a race, won or failed: GameOver when the spawner and any rival exist.
    static void haltRivals();

    static void reflect(TypeBuilder<EnemySpwaner>& t) {
        t.field("spwanPoints", &EnemySpwaner::spwanPoints)
            .field("enemy", &EnemySpwaner::enemy)
            .field("enemyClone", &EnemySpwaner::enemyClone)
            .method("EnemyInstantiate", &EnemySpwaner::EnemyInstantiate)
            .method("EnemyRaceStart", &EnemySpwaner::EnemyRaceStart)
            .method("GameOver", &EnemySpwaner::GameOver);
    }
};

} // namespace hr
