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

// The same text as printf's "%.Nf" of the float (N = 1..3), for the log line written for every
// sound started, several a stride for every horse in a race. A float times 10^N is exact in a
// double (24 + 10 significant bits at most), so rounding that product to an integer, half to even
// as printf does, gives printf's digits; what does not fit in 2^53 goes through to_chars.
void appendFixed(std::string& out, float value, int decimals) {
    static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    static constexpr uint64_t kDiv[] = {1, 10, 100, 1000};
    double scaled = std::fabs(static_cast<double>(value)) * kScale[decimals];
    if (!(scaled < 9007199254740992.0)) { // 2^53; NaN too
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed,
                               decimals);
        out.append(buf, r.ec == std::errc() ? r.ptr : buf);
        return;
    }
    uint64_t n = static_cast<uint64_t>(std::nearbyint(scaled));
    uint64_t whole = n / kDiv[decimals], frac = n % kDiv[decimals];
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < decimals; ++i, frac /= 10)
        *--p = char('0' + frac % 10);
    *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (std::signbit(value)) *--p = '-';
    out.append(p, end);
}

// The object's path from the root, "Sounds/Effects", written into `out` without a string per level.
void writeObjectPath(std::string& out, const SceneObject& o) {
    size_t n = o.name().size();
    for (const Transform* p = o.transform().parent(); p; p = p->parent())
        n += p->sceneObject().name().size() + 1;
    out.resize(n);
    const SceneObject* at = &o;
    for (;;) {
        const std::string& name = at->name();
        n -= name.size();
        name.copy(out.data() + n, name.size());
        const Transform* p = at->transform().parent();
        if (!p) break;
        out[--n] = '/';
        at = &p->sceneObject();
    }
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

double AudioSource::positionAt(const Voice& v, int64_t ticks) const {
    if (v.paused) return v.basePosition;
    double elapsed = double(ticks - v.baseTicks) / double(Clock::kTicksPerSecond);
    return v.basePosition + elapsed * std::max(0.0, double(pitch_));
}

double AudioSource::positionOf(const Voice& v) const {
    return positionAt(v, now());
}

// An empty clip has nothing to loop over, so it ends at once like any other.
bool AudioSource::endedAt(const Voice& v, int64_t ticks) const {
    return (!v.loop || v.length <= 0.0) && positionAt(v, ticks) >= v.length;
}

bool AudioSource::ended(const Voice& v) const {
    return endedAt(v, now());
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
    int64_t t = now();
    voices_.erase(
        std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return endedAt(v, t); }),
        voices_.end());
    pruneAt_ = std::max(kPruneAtLeast, 2 * voices_.size());
}

// A one-shot leaves the voices that ran out in the list until it has doubled: every reader of
// the list skips or prunes them first, and a source playing dozens of hoof beats a second does
// not walk all of its voices for each new one.
void AudioSource::pruneSometimes() {
    if (voices_.size() >= pruneAt_) prune();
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
    pruneSometimes();
    start(std::move(clip), std::isnan(volumeScale) ? 0.0f : std::max(0.0f, volumeScale), true);
}

void AudioSource::playOneShotPanned(std::shared_ptr<AudioClip> clip, float volumeScale, float pan) {
    if (!clip || !isActiveAndEnabled()) return;
    pruneSometimes();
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

    writeObjectPath(path_, sceneObject());
    VoiceStart s;
    s.voice = v.id;
    s.clip = clip;
    s.clipPath = clip->resourcePath();
    s.source = path_;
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

    std::string& text = line_; // kept between plays: no new buffer per line
    text.assign("t=");
    appendFixed(text, s.time, 3);
    text.append(" src=").append(s.source).append(" clip=").append(s.clipPath).append(" vol=");
    appendFixed(text, s.volume, 3);
    text.append(" pitch=");
    appendFixed(text, s.pitch, 2);
    if (s.pan != 0.0f) {
        text.append(" pan=");
        appendFixed(text, s.pan, 2);
    }
    if (oneShot) text.append(" one-shot");
    if (s.loop) text.append(" loop");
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
