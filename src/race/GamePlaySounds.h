#pragma once
// The race's sound board: one source for music and ambience, one for effects, and a clip per
// race event. Other components call it through `instance` when the event happens.
#include <memory>

#include "platform/AudioSource.h"
#include "platform/Registry.h"

namespace hr {

class GamePlaySounds : public Component {
public:
    static inline Ref<GamePlaySounds> instance;

    Ref<AudioSource> vfx_souund; // every one-shot effect
    Ref<AudioSource> backMusic;  // music and ambience, one clip at a time
    std::shared_ptr<AudioClip> openSound;
    std::shared_ptr<AudioClip> closeSound;
    std::shared_ptr<AudioClip> level_complete;
    std::shared_ptr<AudioClip> level_failed;
    std::shared_ptr<AudioClip> barrier_break;
    std::shared_ptr<AudioClip> water_splash;
    std::shared_ptr<AudioClip> water_splashexit;
    std::shared_ptr<AudioClip> foot_steps;
    std::shared_ptr<AudioClip> foot_steps1;
    std::shared_ptr<AudioClip> foot_running; // kept for content; nothing plays it
    std::shared_ptr<AudioClip> man_sound;
    std::shared_ptr<AudioClip> ai_horsefootstep1;
    std::shared_ptr<AudioClip> ai_horsefootstep2;
    std::shared_ptr<AudioClip> jump;
    std::shared_ptr<AudioClip> ambiance;
    std::shared_ptr<AudioClip> count_1;
    std::shared_ptr<AudioClip> count_2;
    std::shared_ptr<AudioClip> count_3;
    std::shared_ptr<AudioClip> count_go;

    void onCreate() override { instance.reset(this); }
    // Starting volumes from the sound settings, read once per race.
    void onStart() override;

    void StartRace();
    void RaceWinAudio();
    void RaceFailedAudio();
    void ButtonSound(bool value);
    void BarrierBreak();
    void WaterSplashEnter();
    void WaterSplashExit();
    void FootSteps();
    void FootSteps1();
    void Jump();
    void ManSoundPlay();
    void AiHorseFootSound1();
    void AiHorseFootSound2();
    // A rival's hoof beat heard from where it runs: quieter with distance from the listener (the
    // main camera), placed left or right by its side. `which` is 1 or 2, the two variants.
    void AiHorseFootSoundFrom(int which, glm::vec3 position);

    // The volume of both sources in a run that has not been through the main menu yet (a race
    // started directly): the menu's first start would set its sliders' maximum.
    float firstRunVolume = 1.0f;
    // Past this distance a rival's hooves are not heard; the gain halves every `hoofHalfDistance`.
    float hoofRange = 60.0f;
    float hoofHalfDistance = 10.0f;
    // Countdown steps 1..3 beep, 4 is "go" and starts the ambience; anything else is silent.
    void Count1(int index);

    static void reflect(TypeBuilder<GamePlaySounds>& t);

private:
    void effect(const std::shared_ptr<AudioClip>& clip, float volumeScale);
    void music(const std::shared_ptr<AudioClip>& clip, bool loop);
    bool warnedVfx_ = false;
    bool warnedMusic_ = false;
};

} // namespace hr
