#include "app/GameComponents.h"

#include "platform/PlatformComponents.h"
#include "platform/Registry.h"
#include "race/CoinManager.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/LevelController.h"
#include "race/timer.h"

namespace hr {

void registerGameComponents(Registry& r) {
    registerPlatformComponents(r);
    // WIP r.add<GameManager>("GameManager");
    r.add<LevelController>("LevelController");
    // WIP r.add<HealthManager>("HealthManager");
    r.add<CoinManager>("CoinManager");
    r.add<timer>("timer");
    // WIP r.add<EnemySpwaner>("EnemySpwaner");
}

} // namespace hr
