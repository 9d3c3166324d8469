/*
 * Fills a registry with the component types the game can create, each tied to the name content
 * uses for it. GameSession runs this before it builds its engine, which receives a pointer to the
 * registry, and the components command runs it on a registry of its own to print the reference. A
 * class left out here is missing from both. The platform's types go in first, then the game's own.
 */
#include "app/GameComponents.h"

#include "frontend/HorseScript.h"
#include "frontend/HorseSelection.h"
#include "frontend/IdSetter.h"
#include "frontend/LevelSelection.h"
#include "frontend/MainMenu.h"
#include "frontend/MainScene.h"
#include "frontend/RewardManager.h"
#include "frontend/SounManager.h"
#include "frontend/Splash.h"
#include "frontend/TotalCurrency.h"
#include "locomotion/CameraFollow.h"
#include "locomotion/GroundDetection.h"
#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "locomotion/PlayerHealth.h"
#include "race/CountDown.h"
#include "race/PlayerSpecification.h"
#include "race/PlayerSpwaner.h"
#include "rivals/EnemyInteractions.h"
#include "rivals/HorseActions.h"
#include "rivals/HorseInteractions.h"
#include "rivals/NpcController.h"
#include "platform/PlatformComponents.h"
#include "platform/Registry.h"
#include "race/CoinManager.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"
#include "race/HealthManager.h"
#include "race/LevelController.h"
#include "race/TrackPath.h"
#include "race/timer.h"
#include "rivals/MyEnemy.h"

namespace hr {

// In these calls the string repeats the class name letter for letter, including lower-case
// "timer". Content refers to the string, so changing one means changing the content that names it.
void registerGameComponents(Registry& r) {
    registerPlatformComponents(r);
    r.add<GroundDetection>("GroundDetection");
    r.add<MyBaseController>("MyBaseController");
    r.add<PlayerCamera>("PlayerCamera");
    r.add<CameraFollow>("CameraFollow");
    // The levels command also searches GamePlay.json for this exact name, to count the levels from
    // the component's leveltime list.
    r.add<GameManager>("GameManager");
    r.add<LevelController>("LevelController");
    r.add<TrackPath>("TrackPath");
    r.add<HealthManager>("HealthManager");
    r.add<CoinManager>("CoinManager");
    r.add<GamePlaySounds>("GamePlaySounds");
    r.add<timer>("timer");
    r.add<EnemySpwaner>("EnemySpwaner");
    r.add<MyEnemy>("MyEnemy");
    r.add<PlayerSpwaner>("PlayerSpwaner");
    r.add<CountDown>("CountDown");
    r.add<PlayerSpecification>("PlayerSpecification");
    r.add<PlayerHealth>("PlayerHealth");
    r.add<EnemyInteractions>("EnemyInteractions");
    r.add<NpcController>("NpcController");
    r.add<HorseInteractions>("HorseInteractions");
    r.add<HorseActions>("HorseActions");
    r.add<Splash>("Splash");
    r.add<MainMenu>("MainMenu");
    r.add<MainScene>("MainScene");
    r.add<LevelSelection>("LevelSelection");
    r.add<HorseScript>("HorseScript");
    r.add<HorseSelection>("HorseSelection");
    r.add<SounManager>("SounManager");
    r.add<TotalCurrency>("TotalCurrency");
    r.add<RewardManager>("RewardManager");
    r.add<IdSetter>("IdSetter");
}

} // namespace hr
