/*
 * Fills a registry with the component types, each under a string name, the engine layer's first
 * and then the game's. GameSession calls it on its own registry before it builds the engine, which
 * is handed a pointer to that registry. Nothing here creates a component: the function only ties
 * names to C++ types, so it has no state of its own and no result to check.
 */
#include "session/GameComponents.h"

#include "effects/DisableTimer.h"
#include "effects/Example.h"
#include "effects/FPSDisplay.h"
#include "effects/FadeOut.h"
#include "effects/HealthSlider.h"
#include "effects/PoolManager.h"
#include "effects/RandomSound.h"
#include "effects/Rotate.h"
#include "effects/SceneObjectHandler.h"
#include "effects/SliderEnabler.h"
#include "effects/TexturePan.h"
#include "effects/Tweening.h"
#include "effects/collect.h"
#include "frontend/FailureReason.h"
#include "frontend/GameSettings.h"
#include "frontend/HorseScript.h"
#include "frontend/HorseSelection.h"
#include "frontend/IdSetter.h"
#include "frontend/LevelLabel.h"
#include "frontend/LevelRecords.h"
#include "frontend/LevelSelection.h"
#include "frontend/MainMenu.h"
#include "frontend/MainScene.h"
#include "frontend/RaceSettings.h"
#include "frontend/RewardManager.h"
#include "frontend/SounManager.h"
#include "frontend/Splash.h"
#include "frontend/TotalCurrency.h"
#include "locomotion/BaseControllerCharactor.h"
#include "locomotion/CameraFollow.h"
#include "locomotion/EnemyAI.h"
#include "locomotion/EnemyAIController.h"
#include "locomotion/GroundDetection.h"
#include "locomotion/HorseController.h"
#include "locomotion/MyBaseController.h"
#include "locomotion/MyHorseController.h"
#include "locomotion/PlayerCamera.h"
#include "locomotion/PlayerHealth.h"
#include "platform/PlatformComponents.h"
#include "platform/Registry.h"
#include "race/CoinManager.h"
#include "race/CoinPickup.h"
#include "race/CountDown.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"
#include "race/GhostRider.h"
#include "race/HealthManager.h"
#include "race/LevelController.h"
#include "race/LevelRivals.h"
#include "race/PlayerSpecification.h"
#include "race/PlayerSpwaner.h"
#include "race/ProgressStrip.h"
#include "race/RaceResults.h"
#include "race/RaceStandings.h"
#include "race/ReplayKeeper.h"
#include "race/TrackPath.h"
#include "race/timer.h"
#include "rivals/AIJump.h"
#include "rivals/EnemyInteractions.h"
#include "rivals/HorseActions.h"
#include "rivals/HorseInteractions.h"
#include "rivals/MyEnemy.h"
#include "rivals/MyEnemyOld.h"
#include "rivals/NpcController.h"
#include "rivals/RacingLine.h"
#include "rivals/RivalLeap.h"

namespace hr {

// Each string repeats its class name letter for letter. The compiler does not compare the two, so
// renaming a class leaves the old string in place, and changing a string alters the name that
// content has to use. A new component type needs both its header above and a line here.
void registerGameComponents(Registry& r) {
    // Brings in the engine layer's types, so a caller needs this one call for both layers and
    // should not register the platform set separately.
    registerPlatformComponents(r);
    r.add<GroundDetection>("GroundDetection");
    r.add<MyBaseController>("MyBaseController");
    r.add<PlayerCamera>("PlayerCamera");
    r.add<CameraFollow>("CameraFollow");
    r.add<GameManager>("GameManager");
    r.add<ReplayKeeper>("ReplayKeeper");
    r.add<GhostRider>("GhostRider");
    r.add<LevelController>("LevelController");
    r.add<TrackPath>("TrackPath");
    r.add<RaceStandings>("RaceStandings");
    r.add<ProgressStrip>("ProgressStrip");
    r.add<RaceResults>("RaceResults");
    r.add<LevelRivals>("LevelRivals");
    r.add<LevelRecords>("LevelRecords");
    r.add<HealthManager>("HealthManager");
    r.add<CoinManager>("CoinManager");
    r.add<CoinPickup>("CoinPickup");
    r.add<GamePlaySounds>("GamePlaySounds");
    // The lower-case name is the class's own spelling; content has to write it the same way.
    r.add<timer>("timer");
    // The spelling matches the class, as it does for PlayerSpwaner and SounManager below.
    // Correcting only the string would break content that uses the present name.
    r.add<EnemySpwaner>("EnemySpwaner");
    r.add<MyEnemy>("MyEnemy");
    r.add<PlayerSpwaner>("PlayerSpwaner");
    r.add<CountDown>("CountDown");
    r.add<PlayerSpecification>("PlayerSpecification");
    r.add<PlayerHealth>("PlayerHealth");
    r.add<EnemyInteractions>("EnemyInteractions");
    r.add<RacingLine>("RacingLine");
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
    r.add<GameSettings>("GameSettings");
    r.add<RaceSettings>("RaceSettings");
    r.add<TotalCurrency>("TotalCurrency");
    r.add<RewardManager>("RewardManager");
    r.add<IdSetter>("IdSetter");
    r.add<FailureReason>("FailureReason");
    r.add<LevelLabel>("LevelLabel");
    // The two horse controllers are separate types under separate names, as are MyEnemy and
    // MyEnemyOld, so a mix-up between them in content still names a registered type.
    r.add<MyHorseController>("MyHorseController");
    r.add<HorseController>("HorseController");
    r.add<EnemyAI>("EnemyAI");
    r.add<BaseControllerCharactor>("BaseControllerCharactor");
    r.add<EnemyAIController>("EnemyAIController");
    r.add<MyEnemyOld>("MyEnemyOld");
    r.add<AIJump>("AIJump");
    // RivalLeap holds references to a MyEnemyOld and an AIJump and drives a rival through both, so
    // the two types registered just above have to stay available wherever content uses this one.
    r.add<RivalLeap>("RivalLeap");
    r.add<PoolManager>("PoolManager");
    r.add<HealthSlider>("HealthSlider");
    r.add<SliderEnabler>("SliderEnabler");
    r.add<FadeOut>("FadeOut");
    r.add<Tweening>("Tweening");
    r.add<Rotate>("Rotate");
    r.add<TexturePan>("TexturePan");
    r.add<RandomSound>("RandomSound");
    // Another lower-case class name, kept as it is for the same reason as timer.
    r.add<collect>("collect");
    r.add<DisableTimer>("DisableTimer");
    r.add<SceneObjectHandler>("SceneObjectHandler");
    r.add<FPSDisplay>("FPSDisplay");
    r.add<Example>("Example");
}

} // namespace hr
