/*
 * Plays the race's sounds through two sources, one for overlapping one-shot effects and one for a
 * single music or ambience clip. Event methods pick a clip and a volume scale and pass them to
 * `effect` or `music`, which cope with a missing source. Rival hooves heard from a position work
 * out their own gain and pan and go straight to the effects source. The countdown joins the two
 * paths: its last step plays an effect and starts the ambience.
 */
#include "race/GamePlaySounds.h"

#include <algorithm>
#include <cmath>

#include "platform/Camera.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void GamePlaySounds::onStart() {
    // The first menu start of a run sets both volumes to the sliders' maximum whatever was stored;
    // a race reached without that start (a direct --level race) plays at what it would have set.
    bool menuNotYetStarted = GlobelScript::first_timeLoad;
    // Once the menu has started, a key that was never stored reads as 0, so its source starts
    // silent.
    auto stored = [&](const char* key) {
        return menuNotYetStarted ? firstRunVolume : prefs().getFloat(key, 0.0f);
    };
    if (AudioSource* m = backMusic.get()) {
        m->setVolume(stored(PrefKeys::kVolume));
        // The top of the music range is damped by a third.
        // The comparison is float against a double 0.8 on purpose: the float nearest 0.8 lies just
        // above it, so a stored 0.8 is damped too.
        float v = m->volume();
        // A volume of 1.0 drops to about 0.67 and 0.9 to 0.6, while 0.7 stays as it is. Only the
        // music source is damped; the effects volume is used as stored.
        if (static_cast<double>(v) > 0.8) m->setVolume(v / 1.5f);
    }
    if (AudioSource* f = vfx_souund.get()) f->setVolume(stored(PrefKeys::kVfxVolume));
}

// A missing clip returns before the source is looked at, so it is skipped without a log line. A
// missing source is logged once per component, because the flag is never cleared; otherwise each
// hoof beat would add a line.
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

// Replaces whatever the music source played; a missing clip leaves it silent. The ambience loops;
// the win and fail music play once.
void GamePlaySounds::music(const std::shared_ptr<AudioClip>& clip, bool loop) {
    AudioSource* s = backMusic.get();
    if (!s) {
        if (!warnedMusic_) debugLog("GamePlaySounds: backMusic is not set; music is skipped");
        warnedMusic_ = true;
        return;
    }
    // Clip and loop mode are set before `play`, so the new clip starts with its own mode and not
    // the one left by the previous clip.
    s->setClip(clip);
    s->setLoop(loop);
    s->play();
}

void GamePlaySounds::StartRace() {
    music(ambiance, true);
}
void GamePlaySounds::RaceWinAudio() {
    music(level_complete, false);
}
void GamePlaySounds::RaceFailedAudio() {
    music(level_failed, false);
}
void GamePlaySounds::ButtonSound(bool value) {
    effect(value ? openSound : closeSound, 1.0f);
}
void GamePlaySounds::BarrierBreak() {
    effect(barrier_break, 1.0f);
}
void GamePlaySounds::WaterSplashEnter() {
    effect(water_splash, 0.8f);
}
void GamePlaySounds::WaterSplashExit() {
    effect(water_splashexit, 0.5f);
}
void GamePlaySounds::FootSteps() {
    effect(foot_steps, 0.1f);
}
void GamePlaySounds::FootSteps1() {
    effect(foot_steps1, 0.1f);
}
void GamePlaySounds::Jump() {
    effect(jump, 1.0f);
}
void GamePlaySounds::ManSoundPlay() {
    effect(man_sound, 1.0f);
}
void GamePlaySounds::AiHorseFootSound1() {
    effect(ai_horsefootstep1, 0.08f);
}
void GamePlaySounds::AiHorseFootSound2() {
    effect(ai_horsefootstep2, 0.08f);
}

// Does the work of `effect` itself because it needs a pan. Without a camera or a source it falls
// back to `effect`, which plays the clip unplaced at the same base volume or logs the missing
// source.
void GamePlaySounds::AiHorseFootSoundFrom(int which, glm::vec3 position) {
    // Any value other than 2 selects the first variant.
    const std::shared_ptr<AudioClip>& clip = which == 2 ? ai_horsefootstep2 : ai_horsefootstep1;
    Camera* cam = Camera::main(scene());
    AudioSource* s = vfx_souund.get();
    if (!cam || !s) {
        effect(clip, 0.08f);
        return;
    }
    glm::vec3 to = position - cam->transform().position();
    float d = glm::length(to);
    // The clip is checked here because this path does not go through `effect`. At exactly
    // `hoofRange` the beat is already dropped.
    if (!clip || d >= hoofRange) return;
    // With the default half distance of 10, a rival 20 away plays at 0.08 * 2^-2 = 0.02. The 0.01
    // floor keeps a zero or negative half distance from dividing by zero or making the gain grow
    // with distance.
    float gain = 0.08f * std::exp2(-d / std::max(hoofHalfDistance, 0.01f));
    // The dot product of the unit direction and the camera's right is the pan: near 1 to the
    // right, near -1 to the left, 0 straight ahead or behind. A rival almost at the camera has no
    // usable direction and plays centred.
    float pan = d > 1e-3f ? glm::dot(to / d, cam->transform().right()) : 0.0f;
    s->playOneShotPanned(clip, gain, pan);
}

void GamePlaySounds::Count1(int index) {
    switch (index) {
    case 1:
        effect(count_1, 1.0f);
        break;
    case 2:
        effect(count_2, 1.0f);
        break;
    case 3:
        effect(count_3, 1.0f);
        break;
    case 4:
        // The "go" clip plays on the effects source, so the ambience started next on the music
        // source does not replace it.
        effect(count_go, 1.0f);
        StartRace();
        break;
    default:
        break;
    }
}

// Members are registered under the given strings, which are separate from the C++ names, so
// renaming a member does not change its registered name. `hoofHalfDistance` carries a lower bound
// of 0, exclusive, because it is used as a divisor.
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
        .field("firstRunVolume", &GamePlaySounds::firstRunVolume)
        .field("hoofRange", &GamePlaySounds::hoofRange)
        .field("hoofHalfDistance", &GamePlaySounds::hoofHalfDistance, Above<float>{0.0f})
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
