#include "race/GamePlaySounds.h"

#include "platform/Prefs.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void GamePlaySounds::onStart() {
    if (AudioSource* m = backMusic.get()) {
        m->setVolume(prefs().getFloat(PrefKeys::kVolume, 0.0f));
        // The top of the music range is damped by a third.
        // The comparison is float against a double 0.8 on purpose: the float nearest 0.8 lies just
        // above it, so a stored 0.8 is damped too.
        float v = m->volume();
        if (static_cast<double>(v) > 0.8) m->setVolume(v / 1.5f);
    }
    if (AudioSource* f = vfx_souund.get()) f->setVolume(prefs().getFloat(PrefKeys::kVfxVolume, 0.0f));
}

void GamePlaySounds::effect(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!clip) return;
    AudioSource* s = vfx_souund.get();
    if (!s) {
        if (!warnedVfx_) debugLog("GamePlaySounds: vfx_souund is not set; effects are skipped");
        warnedVfx_ = true;
        return;
    }
    s->playOneShot(clip, volumeScale);
}

// Replaces whatever the music source played; a missing clip leaves it silent.
void GamePlaySounds::music(const std::shared_ptr<AudioClip>& clip) {
    AudioSource* s = backMusic.get();
    if (!s) {
        if (!warnedMusic_) debugLog("GamePlaySounds: backMusic is not set; music is skipped");
        warnedMusic_ = true;
        return;
    }
    s->setClip(clip);
    s->play();
}

void GamePlaySounds::StartRace() { music(ambiance); }
void GamePlaySounds::RaceWinAudio() { music(level_complete); }
void GamePlaySounds::RaceFailedAudio() { music(level_failed); }
void GamePlaySounds::ButtonSound(bool value) { effect(value ? openSound : closeSound, 1.0f); }
void GamePlaySounds::BarrierBreak() { effect(barrier_break, 1.0f); }
void GamePlaySounds::WaterSplashEnter() { effect(water_splash, 0.8f); }
void GamePlaySounds::WaterSplashExit() { effect(water_splashexit, 0.5f); }
void GamePlaySounds::FootSteps() { effect(foot_steps, 0.1f); }
void GamePlaySounds::FootSteps1() { effect(foot_steps1, 0.1f); }
void GamePlaySounds::Jump() { effect(jump, 1.0f); }
void GamePlaySounds::ManSoundPlay() { effect(man_sound, 1.0f); }
void GamePlaySounds::AiHorseFootSound1() { effect(ai_horsefootstep1, 0.08f); }
void GamePlaySounds::AiHorseFootSound2() { effect(ai_horsefootstep2, 0.08f); }

void GamePlaySounds::Count1(int index) {
    switch (index) {
    case 1: effect(count_1, 1.0f); break;
    case 2: effect(count_2, 1.0f); break;
    case 3: effect(count_3, 1.0f); break;
    case 4:
        effect(count_go, 1.0f);
        StartRace();
        break;
    default: break;
    }
}

void GamePlaySounds::reflect(TypeBuilder<GamePlaySounds>& t) {
    t.field("vfx_souund", &GamePlaySounds::vfx_souund)
        .field("backMusic", &GamePlaySounds::backMusic)
        .field("openSound", &GamePlaySounds::openSound)
        .field("closeSound", &GamePlaySounds::closeSound)
        .field("level_complete", &GamePlaySounds::level_complete)
        .field("level_failed", &GamePlaySounds::level_failed)
        .field("barrier_break", &GamePlaySounds::barrier_break)
        .field("water_splash", &GamePlaySounds::water_splash)
        .field("water_splashexit", &GamePlaySounds::water_splashexit)
        .field("foot_steps", &GamePlaySounds::foot_steps)
        .field("foot_steps1", &GamePlaySounds::foot_steps1)
        .field("foot_running", &GamePlaySounds::foot_running)
        .field("man_sound", &GamePlaySounds::man_sound)
        .field("ai_horsefootstep1", &GamePlaySounds::ai_horsefootstep1)
        .field("ai_horsefootstep2", &GamePlaySounds::ai_horsefootstep2)
        .field("jump", &GamePlaySounds::jump)
        .field("ambiance", &GamePlaySounds::ambiance)
        .field("count_1", &GamePlaySounds::count_1)
        .field("count_2", &GamePlaySounds::count_2)
        .field("count_3", &GamePlaySounds::count_3)
        .field("count_go", &GamePlaySounds::count_go)
        .method("StartRace", &GamePlaySounds::StartRace)
        .method("RaceWinAudio", &GamePlaySounds::RaceWinAudio)
        .method("RaceFailedAudio", &GamePlaySounds::RaceFailedAudio)
        .method("ButtonSound", &GamePlaySounds::ButtonSound)
        .method("BarrierBreak", &GamePlaySounds::BarrierBreak)
        .method("WaterSplashEnter", &GamePlaySounds::WaterSplashEnter)
        .method("WaterSplashExit", &GamePlaySounds::WaterSplashExit)
        .method("FootSteps", &GamePlaySounds::FootSteps)
        .method("FootSteps1", &GamePlaySounds::FootSteps1)
        .method("Jump", &GamePlaySounds::Jump)
        .method("ManSoundPlay", &GamePlaySounds::ManSoundPlay)
        .method("AiHorseFootSound1", &GamePlaySounds::AiHorseFootSound1)
        .method("AiHorseFootSound2", &GamePlaySounds::AiHorseFootSound2)
        .method("Count1", &GamePlaySounds::Count1);
}

} // namespace hr
