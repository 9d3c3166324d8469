/*
 * Runs one race from its countdown clock to its result and on to the next scene. onStart picks the
 * time limit for the current level, and onFrame counts it down once IsCountStarted is set. A race
 * fails through the clock, the health bar or LevelFailed, and each path shows the failed panel and
 * freezes the game by setting the time scale to 0. LevelComplete pays the coins and advances the
 * level instead. Leaving goes through LoadAsyncScene, whose is_loading flag blocks further
 * failures, because its loading bar needs a running clock.
 */
#include "race/GameManager.h"

#include <algorithm>

#include "locomotion/MyBaseController.h"
#include "platform/AdService.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/TextEscape.h"
#include "race/EnemySpwaner.h"
#include "race/GamePlaySounds.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TimeDisplay.h"

namespace hr {

// A day: no race lasts longer, and the clock and the results keep exact seconds below it.
constexpr float kMaxLevelTime = 86400.0f;

void GameManager::reflect(TypeBuilder<GameManager>& t) {
    // Scene data refers to fields and operations by these strings, so changing one breaks the
    // content that uses it.
    t.field("totalLevel", &GameManager::totalLevel)
        .field("fadeInOut", &GameManager::fadeInOut)
        .field("countDown", &GameManager::countDown)
        .field("controls", &GameManager::controls)
        .field("levelCompletePanel", &GameManager::levelCompletePanel)
        .field("levelFailedPanel", &GameManager::levelFailedPanel)
        .field("pausePanel", &GameManager::pausePanel)
        .field("loadingPanel", &GameManager::loadingPanel)
        .field("loadingFill", &GameManager::loadingFill)
        .field("waterPartical", &GameManager::waterPartical)
        .field("level_coins", &GameManager::level_coins)
        .field("doublereward", &GameManager::doublereward)
        .field("MaxHealth", &GameManager::MaxHealth)
        .field("Healthbar", &GameManager::Healthbar)
        .field("fullfill", &GameManager::fullfill)
        .field("timerText", &GameManager::timerText)
        .field("IsCountStarted", &GameManager::IsCountStarted)
        .field("isGameOver", &GameManager::isGameOver)
        .field("leveltime", &GameManager::leveltime)
        .field("finishLine", &GameManager::finishLine)
        .field("hitBlink", &GameManager::hitBlink)
        .method("RaceStart", &GameManager::RaceStart)
        .method("UpdateTimer", &GameManager::UpdateTimer)
        .method("SendDemage", &GameManager::SendDemage)
        .method("Savelife", &GameManager::Savelife)
        .method("Gameover", &GameManager::Gameover)
        .method("Right", &GameManager::Right)
        .method("Left", &GameManager::Left)
        .method("pause", &GameManager::pause)
        .method("Resume", &GameManager::Resume)
        .method("ObjectOn", &GameManager::ObjectOn)
        .method("ObjectOff", &GameManager::ObjectOff)
        .method("SetTimeScale", &GameManager::SetTimeScale)
        .method("LevelComplete", &GameManager::LevelComplete)
        .method("LevelFailed", &GameManager::LevelFailed)
        .method("lvl", &GameManager::lvl)
        .method("Next", &GameManager::Next)
        .method("Replay", &GameManager::Replay)
        .method("RaceAgain", &GameManager::RaceAgain)
        .method("ReaplyTwo", &GameManager::ReaplyTwo)
        .method("Home", &GameManager::Home)
        .method("ContinueLoadScene", &GameManager::ContinueLoadScene);
}

void GameManager::onStart() {
    CurrentHealth = MaxHealth;
    int level = PlayerPrefsManager::CurrentLevel();
    // Levels index leveltime from 0. If the entry is absent or out of range, timeleft keeps the
    // value it had; the range test also turns down NaN.
    if (level >= 0 && level < static_cast<int>(leveltime.size())) {
        const float limit = leveltime[level];
        if (limit >= 0.0f && limit <= kMaxLevelTime)
            timeleft = limit;
        else
            reportContentError("GameManager on '" + sceneObject().name() + "': leveltime[" +
                               std::to_string(level) + "] = " + shortNumber(limit) +
                               " is not a time limit of 0 to 86400 seconds");
    } else
        debugLog("leveltime has no entry for level " + std::to_string(level));
    // Health goes to the bar unscaled, so it must use the same scale as the fill amount.
    if (Healthbar) Healthbar->setFillAmount(MaxHealth);
    if (waterPartical) {
        SceneObject* o = scene().instantiate(waterPartical);
        watersplash.reset(o ? o->getComponent<ParticleEffect>() : nullptr);
    }
    clock().setTimeScale(1.0f);
}

void GameManager::onFrame() {
    // LevelComplete clears this flag, which stops both the countdown and the label.
    if (!time) return;
    // Not while the scene is being left: a failure then would freeze the loading bar (it fills in
    // game time) and the player would never leave the race.
    if (IsCountStarted && !isGameOver && !is_loading) {
        // With 0.01 s left and a frame of 0.016 s, the clock passes zero, is set back to 0 and
        // stops counting, so that branch fails the race once. The branch below handles a clock
        // that stands at exactly 0, including a limit of 0.
        if (timeleft > 0) timeleft -= clock().deltaTime();
        if (timeleft < 0) {
            timeleft = 0;
            IsCountStarted = false;
            timeOutFailure();
        } else if (timeleft == 0) {
            // Runs again every frame while the clock stays at zero; nothing visible changes.
            timeOutFailure();
        }
    }
    UpdateTimer(timeleft);
}

void GameManager::RaceStart() {
    // A missing horse is only logged; the doors, sounds and health still start.
    if (!horseController) debugLog("null");
    for (auto& a : doorAnimators)
        if (a) a->setEnabled(true);
    if (horseController) horseController->StartRace();
    if (GamePlaySounds::instance) GamePlaySounds::instance->StartRace();
    if (HealthManager::instance) HealthManager::instance->SetHealth();
}

void GameManager::UpdateTimer(float totalSeconds) {
    if (Text* t = timerText.get()) clockLabel_.show(*t, totalSeconds);
}

void GameManager::hideFinishLine() {
    // The lookup by name replaces the reference loaded from scene data, and SetTimeScale later
    // shows whatever was found here.
    finishLine.reset(scene().find("FinishLine (1)"));
    if (finishLine) finishLine->setActive(false);
}

void GameManager::timeOutFailure() {
    if (levelFailedPanel) levelFailedPanel->setActive(true);
    hideFinishLine();
    clock().setTimeScale(0.0f);
    // timeronce limits this path to one advertisement, since the function can run every frame.
    // Gameover has its own flag, onetime.
    if (ads().exists() && !timeronce) {
        debugLog("time out: interstitial");
        ads().showInterstitial();
        timeronce = true;
    }
    // Repeated so that the game is left frozen even if showing the advertisement changed the
    // scale.
    clock().setTimeScale(0.0f);
}

void GameManager::SendDemage(float demagevalue) {
    // From 1.0, hits of 0.25 leave 0.75, 0.5, 0.25 and 0, so the fourth one ends the race. While a
    // scene is loading, health still drops but no failure follows.
    CurrentHealth -= demagevalue;
    if (Healthbar) Healthbar->setFillAmount(CurrentHealth);
    // The single-precision bar against the double-precision 0.1: exactly 0.1f (0.100000001) survives.
    if (static_cast<double>(CurrentHealth) <= 0.1 && !is_loading) {
        Gameover();
        clock().setTimeScale(0.0f);
    }
}

void GameManager::Savelife(float savehealth) {
    CurrentHealth += savehealth;
    if (Healthbar) Healthbar->setFillAmount(CurrentHealth);
    if (CurrentHealth >= 0.9f && fullfill) {
        fullfill->sceneObject().setActive(true);
        startRoutine(wait());
    }
}

Routine GameManager::wait() {
    co_await seconds(2.0f);
    // Tested again after the two seconds, because the object may be gone by then.
    if (fullfill) fullfill->sceneObject().setActive(false);
}

void GameManager::Gameover() {
    hideFinishLine();
    clock().setTimeScale(0.0f);
    if (levelFailedPanel) levelFailedPanel->setActive(true);
    // Further hits at low health come back here and show the panel again, but not a second
    // advertisement.
    if (ads().exists() && !onetime) {
        debugLog("health bar empty: interstitial");
        ads().showInterstitial();
        onetime = true;
        clock().setTimeScale(0.0f);
    }
}

void GameManager::PlayWaterSplash(glm::vec3 pos) {
    if (!watersplash) {
        debugLog("water splash not found");
        return;
    }
    // The single effect made in onStart serves every splash, so a new one takes it from the last.
    // It is moved before it is activated, so that it doesn't show at its old place.
    watersplash->transform().setPosition(pos);
    watersplash->sceneObject().setActive(true);
    watersplash->play();
}

void GameManager::Right() {
    if (horseController) horseController->RightTurn();
}

void GameManager::Left() {
    if (horseController) horseController->LeftTurn();
}

void GameManager::pause() {
    if (pausePanel) pausePanel->setActive(true);
    clock().setTimeScale(0.0f);
}

void GameManager::Resume() {
    if (pausePanel) pausePanel->setActive(false);
}

void GameManager::onCreate() {
    inst.reset(this);
    // The handler can outlive this component, so it holds a Ref instead of a bare pointer. Once
    // the component is gone the Ref tests empty, and the handler does nothing and returns false.
    app().setPauseHandler([self = Ref<GameManager>(this)](bool resumeIfOpen) {
        if (self) self->pauseKey(resumeIfOpen);
        return bool(self);
    });
    app().setTurnHandler([self = Ref<GameManager>(this)](bool left) {
        if (self) self->turnKey(left);
    });
}

void GameManager::turnKey(bool left) {
    // Through the on-screen button, so a key turns exactly as a tap does.
    Transform* t = controls ? controls->transform().find(left ? "LeftButton" : "RightButton") : nullptr;
    if (auto* b = t ? t->sceneObject().getComponent<Button>() : nullptr) b->click();
}

// With the panel open, the key resumes or, if resumeIfOpen is false, leaves things as they are.
// With it closed, the key pauses only while the race controls are showing.
void GameManager::pauseKey(bool resumeIfOpen) {
    if (pausePanel && pausePanel->activeSelf()) {
        if (!resumeIfOpen) return;
        // Through the button, so whatever else its click does (its sound) happens too.
        if (SceneObject* r = scene().find("Canvas/PausePanel/ResumeButton"))
            if (auto* b = r->getComponent<Button>()) b->click();
        return;
    }
    bool racing = controls && controls->activeInHierarchy() && !isGameOver;
    if (racing) pause();
}

void GameManager::ObjectOn(SceneObject* obj) {
    // The game freezes even when obj is null, and ObjectOff does not start it again.
    clock().setTimeScale(0.0f);
    if (obj) obj->setActive(true);
}

void GameManager::ObjectOff(SceneObject* obj) {
    if (obj) obj->setActive(false);
}

void GameManager::SetTimeScale(float) {
    // Shows the finish line again; the argument is unused and the clock is left alone.
    if (finishLine) finishLine->setActive(true);
}

void GameManager::LevelComplete() {
    int level = PlayerPrefsManager::CurrentLevel();
    if (level >= 0 && level < static_cast<int>(level_coins.size()))
        PlayerPrefsManager::CoinPrefSet(prefs(), level_coins[level]);
    else
        debugLog("level_coins has no entry for level " + std::to_string(level));
    debugLog("level complete");
    // Kept before the current level moves on, so that RaceAgain can return to the level just won.
    wonLevel_ = level;
    if (levelCompletePanel) levelCompletePanel->setActive(true);
    time = false;
    if (ads().exists()) ads().showInterstitial();
    // With totalLevel 10, winning level 3 makes 4 current and stores an unlock of at least 4; a
    // stored 7 stays 7. Winning level 9, the last, makes the highest unlocked level current.
    if (level < totalLevel - 1) {
        PlayerPrefsManager::setCurrentLevel(level + 1);
        // Never lower the stored unlock: winning an earlier level again must not take levels away.
        int unlocked = std::max(PlayerPrefsManager::UnlockedLevel(prefs()), level + 1);
        PlayerPrefsManager::setUnlockedLevel(prefs(), unlocked);
    } else {
        PlayerPrefsManager::setCurrentLevel(PlayerPrefsManager::UnlockedLevel(prefs()));
    }
}

void GameManager::LevelFailed() {
    // A horse still running into a hurdle while the player leaves the race (the loading bar runs at
    // time scale 1) must not freeze the bar with a second failure.
    if (is_loading) return;
    debugLog("level failed: health counter");
    // Unlike the clock and health bar failures, this one also marks the horse dead and halts the
    // rivals, and it shows no advertisement.
    if (horseController) horseController->dead = true;
    EnemySpwaner::haltRivals();
    if (levelFailedPanel) levelFailedPanel->setActive(true);
    clock().setTimeScale(0.0f);
}

void GameManager::lvl() {
    if (levelFailedPanel) levelFailedPanel->setActive(false);
}

void GameManager::Next() {
    // Next and Replay load the same scene; the current level makes the difference. LevelComplete
    // has already advanced it after a win, while a failure leaves it as it was.
    startRoutine(LoadAsyncScene(2));
}

void GameManager::Replay() {
    startRoutine(LoadAsyncScene(2));
}

void GameManager::RaceAgain() {
    // After winning level 3 the current level is 4, so it is set back to 3 first. A negative
    // wonLevel_ leaves the current level alone.
    if (wonLevel_ >= 0) PlayerPrefsManager::setCurrentLevel(wonLevel_);
    startRoutine(LoadAsyncScene(2));
}

void GameManager::ReaplyTwo() {
    // This freeze lasts only until LoadAsyncScene sets the scale back to 1.
    clock().setTimeScale(0.0f);
    if (pausePanel) pausePanel->setActive(false);
    if (levelFailedPanel) levelFailedPanel->setActive(false);
    startRoutine(LoadAsyncScene(2));
}

void GameManager::Home() {
    if (pausePanel) pausePanel->setActive(false);
    startRoutine(LoadAsyncScene(1));
}

void GameManager::ContinueLoadScene() {
    if (asyncLoad) asyncLoad->allowActivation = true;
}

Routine GameManager::LoadAsyncScene(int index) {
    debugLog("loading scene " + std::to_string(index));
    // The bar advances by deltaTime, so at the zero scale left by a pause or failure it would
    // never fill.
    clock().setTimeScale(1.0f);
    if (loadingPanel) loadingPanel->setActive(true);
    is_loading = true;
    // The bar is required content; without it the routine still fills a bar of its own.
    float fill = 0.0f;
    if (loadingFill) loadingFill->setFillAmount(0.0f);
    asyncLoad = engine().scenes().loadAsync(index);
    // Holds the loaded scene back until the bar is full, when ContinueLoadScene releases it.
    asyncLoad->allowActivation = false;
    for (;;) {
        if (loadingFill) fill = loadingFill->fillAmount();
        // The exact comparison works because std::min caps the fill at 1.0 itself. Clearing
        // is_loading also ends the routine, without activating the scene.
        if (fill == 1.0f || !is_loading) co_return;
        // A quarter of the bar per second means four seconds in all, however fast the scene loads;
        // a frame of 0.02 s adds 0.005.
        fill = std::min(1.0f, fill + clock().deltaTime() * 0.25f);
        if (loadingFill) loadingFill->setFillAmount(fill);
        if (fill >= 1.0f) ContinueLoadScene();
        co_await nextFrame();
    }
}

} // namespace hr
