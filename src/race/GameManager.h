#pragma once
// The race director: time limit, health bar, the four ends of a race, the race's buttons, and the
// loading routine that leaves the gameplay scene.
#include <memory>

#include "platform/Image.h"
#include "platform/ParticleEffect.h"
#include "platform/Registry.h"
#include "platform/SceneManager.h"
#include "platform/Text.h"
#include "race/TimeDisplay.h"

namespace hr {

class MyBaseController;
class Animator;

class GameManager : public Component {
public:
    static inline Ref<GameManager> inst;

    int totalLevel = 0;
    Ref<SceneObject> fadeInOut;
    Ref<SceneObject> countDown;
    Ref<SceneObject> controls;
    Ref<SceneObject> levelCompletePanel;
    Ref<SceneObject> levelFailedPanel;
    Ref<SceneObject> pausePanel;
    std::shared_ptr<AsyncLoad> asyncLoad;
    Ref<SceneObject> loadingPanel;
    Ref<Image> loadingFill;
    bool is_loading = false;
    Ref<MyBaseController> horseController;
    std::vector<Ref<Animator>> doorAnimators;
    Prefab waterPartical;
    Ref<ParticleEffect> watersplash;
    std::vector<int> level_coins;
    Ref<SceneObject> doublereward;
    float CurrentHealth = 0.0f;
    float MaxHealth = 0.0f;
    Ref<Image> Healthbar;
    Ref<Text> fullfill;
    Ref<Text> timerText;
    float timeleft = 0.0f;
    bool IsCountStarted = true;
    bool isGameOver = false;
    bool time = false;
    std::vector<float> leveltime;
    bool onetime = false;
    bool timeronce = false;
    Ref<SceneObject> finishLine;
    // Not part of the director's own rules: the overlay that blinks when the horse is hit.
    Ref<SceneObject> hitBlink;

    void onCreate() override;
    void onStart() override;
    void onFrame() override;

    void RaceStart();
    void UpdateTimer(float totalSeconds);
    void SendDemage(float demagevalue);
    void Savelife(float savehealth);
    void Gameover();
    void PlayWaterSplash(glm::vec3 pos);
    void Right();
    void Left();
    void pause();
    void Resume();
    // The front end's pause key: opens the pause panel while racing; with the panel open and
    // `resumeIfOpen`, presses its resume button.
    void pauseKey(bool resumeIfOpen);
    // The front end's turn key: a tap of the turn button of that side.
    void turnKey(bool left);
    void ObjectOn(SceneObject* obj);
    void ObjectOff(SceneObject* obj);
    void SetTimeScale(float t);

    void LevelComplete();
    void LevelFailed();
    void lvl();
    void Next();
    void Replay();
    // The win panel's REPLAY: the level just won again (`Replay` would ride the next one, since the
    // win has already moved the current level on). Anywhere else it reloads the current level.
    void RaceAgain();
    void ReaplyTwo();
    void Home();
    void ContinueLoadScene();

    static void reflect(TypeBuilder<GameManager>& t);

private:
    void timeOutFailure();
    void hideFinishLine();
    Routine wait();
    Routine LoadAsyncScene(int index);
    RaceClockLabel clockLabel_;
    int wonLevel_ = -1;
};

} // namespace hr
