#include "platform/AudioSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace hr {

namespace {

float clamp01(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The same text as printf's "%.Nf", at a fraction of printf's cost: a line is written for every
// sound started, several a stride for every horse in a race.
void appendFixed(std::string& out, double value, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

std::string objectPath(const SceneObject& o) {
    std::string path = o.name();
    for (const Transform* p = o.transform().parent(); p; p = p->parent())
        path = p->sceneObject().name() + "/" + path;
    return path;
}

} // namespace

AudioOutput& AudioSource::output() const {
    return engine().audio();
}

int64_t AudioSource::now() const {
    return clock().realTicks();
}

float AudioSource::volume() const {
    return clamp01(volume_);
}

float AudioSource::effectiveVolume(const Voice& v) const {
    return mute_ ? 0.0f : volume() * v.factor;
}

double AudioSource::positionOf(const Voice& v) const {
    if (v.paused) return v.basePosition;
    double elapsed = double(now() - v.baseTicks) / double(Clock::kTicksPerSecond);
    return v.basePosition + elapsed * std::max(0.0, double(pitch_));
}

// An empty clip has nothing to loop over, so it ends at once like any other.
bool AudioSource::ended(const Voice& v) const {
    return (!v.loop || v.length <= 0.0) && positionOf(v) >= v.length;
}

const AudioSource::Voice* AudioSource::mainVoice() const {
    for (const auto& v : voices_)
        if (!v.oneShot && !ended(v)) return &v;
    return nullptr;
}

size_t AudioSource::voiceCount() const {
    return size_t(std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return !ended(v); }));
}

// Voices that ran out have already gone silent in the output; only our list forgets them.
void AudioSource::prune() {
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return ended(v); }),
                  voices_.end());
}

// Freezes every voice's position at the present before the rate it advances at changes.
void AudioSource::rebase() {
    int64_t t = now();
    for (auto& v : voices_) {
        v.basePosition = positionOf(v);
        v.baseTicks = t;
    }
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    prune();
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.oneShot; });
    if (it != voices_.end()) {
        output().stop(it->id);
        voices_.erase(it);
    }
    clip_ = std::move(clip);
}

void AudioSource::setVolume(float volume) {
    volume_ = clamp01(volume);
    prune();
    for (const auto& v : voices_)
        output().setVolume(v.id, effectiveVolume(v));
}

void AudioSource::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    prune();
    for (const auto& v : voices_)
        output().setVolume(v.id, effectiveVolume(v));
}

void AudioSource::setPitch(float pitch) {
    if (!std::isfinite(pitch)) return;
    prune();
    rebase();
    pitch_ = pitch;
    for (const auto& v : voices_)
        output().setPitch(v.id, pitch_);
}

void AudioSource::play() {
    if (!isActiveAndEnabled()) return;
    prune();
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.oneShot; });
    if (it != voices_.end()) {
        output().stop(it->id);
        voices_.erase(it);
    }
    if (clip_) start(clip_, 1.0f, false);
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip || !isActiveAndEnabled()) return;
    prune();
    start(std::move(clip), std::isnan(volumeScale) ? 0.0f : std::max(0.0f, volumeScale), true);
}

void AudioSource::playOneShotPanned(std::shared_ptr<AudioClip> clip, float volumeScale, float pan) {
    if (!clip || !isActiveAndEnabled()) return;
    prune();
    start(std::move(clip), std::isnan(volumeScale) ? 0.0f : std::max(0.0f, volumeScale), true,
          std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f));
}

void AudioSource::start(std::shared_ptr<AudioClip> clip, float factor, bool oneShot, float pan) {
    AudioOutput& out = output();
    Voice v;
    v.id = out.newVoiceId();
    v.clip = clip;
    v.length = clip->lengthSeconds();
    v.factor = factor;
    v.oneShot = oneShot;
    v.loop = !oneShot && loop_;
    v.baseTicks = now();

    VoiceStart s;
    s.voice = v.id;
    s.clip = clip;
    s.clipPath = clip->resourcePath();
    s.source = objectPath(sceneObject());
    s.time = clock().time();
    s.volume = effectiveVolume(v);
    s.pitch = pitch_;
    s.loop = v.loop;
    s.pan = pan;
    voices_.push_back(std::move(v));
    if (oneShot)
        out.oneShot(s);
    else
        out.play(s);

    std::string text = "t=";
    appendFixed(text, s.time, 3);
    text += " src=" + s.source + " clip=" + s.clipPath + " vol=";
    appendFixed(text, s.volume, 3);
    text += " pitch=";
    appendFixed(text, s.pitch, 2);
    if (s.pan != 0.0f) {
        text += " pan=";
        appendFixed(text, s.pan, 2);
    }
    if (oneShot) text += " one-shot";
    if (s.loop) text += " loop";
    log().write("audio", text);
}

void AudioSource::stopAll() {
    if (voices_.empty()) return;
    prune();
    for (const auto& v : voices_)
        output().stop(v.id);
    voices_.clear();
}

void AudioSource::stop() {
    stopAll();
}

void AudioSource::pause() {
    prune();
    for (auto& v : voices_) {
        if (v.paused) continue;
        v.basePosition = positionOf(v);
        v.paused = true;
        output().setPaused(v.id, true);
    }
}

void AudioSource::unPause() {
    int64_t t = now();
    for (auto& v : voices_) {
        if (!v.paused) continue;
        v.paused = false;
        v.baseTicks = t;
        output().setPaused(v.id, false);
    }
}

bool AudioSource::isPlaying() const {
    const Voice* v = mainVoice();
    return v && !v->paused;
}

float AudioSource::time() const {
    const Voice* v = mainVoice();
    if (!v) return 0.0f;
    double p = positionOf(*v);
    if (v->loop && v->length > 0.0) p = std::fmod(p, v->length);
    return static_cast<float>(std::min(p, v->length));
}

void AudioSource::onEnable() {
    if (playOnAwake_) play();
}

} // namespace hr
