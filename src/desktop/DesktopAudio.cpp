#include "desktop/DesktopAudio.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/AudioClip.h"

namespace hr::desktop {

namespace {
constexpr int kChannels = 32;

// While the device is opened, the sound libraries below SDL (ALSA above all) write their own
// complaints to stderr, eight lines and more on a machine without a sound card; the game says
// what happened in one line of its own instead.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};
} // namespace

DesktopAudio::DesktopAudio(std::string& message) {
    QuietStderr quiet;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        message = std::string("no sound: ") + SDL_GetError();
        return;
    }
    std::string missing;
    if (!mix_.load(missing)) {
        message = "no sound: " + missing;
        return;
    }
    if (mix_.OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        message = std::string("no sound: ") + SDL_GetError();
        return;
    }
    Uint16 format = 0;
    int freq = 0, chans = 0;
    mix_.QuerySpec(&freq, &format, &chans);
    if (format != AUDIO_S16SYS || freq <= 0 || chans < 1 || chans > 2) {
        message = "no sound: the audio device did not take 16-bit samples";
        mix_.CloseAudio();
        return;
    }
    rate_ = freq;
    channels_ = chans;
    mix_.AllocateChannels(kChannels);
    channelOwner_.assign(kChannels, 0);
    active_ = true;
}

DesktopAudio::~DesktopAudio() {
    if (!active_) return;
    mix_.HaltChannel(-1);
    for (auto& [k, c] : chunks_)
        if (c.chunk) mix_.FreeChunk(c.chunk);
    mix_.CloseAudio();
}

Mix_Chunk* DesktopAudio::chunkFor(const std::shared_ptr<const AudioClip>& clip, float pitch) {
    int key = int(std::lround(std::clamp(pitch, 0.1f, 4.0f) * 100.0f));
    auto it = chunks_.find({clip.get(), key});
    if (it != chunks_.end()) return it->second.chunk;
    const bool seen = std::find(keepAlive_.begin(), keepAlive_.end(), clip) != keepAlive_.end();
    const auto& src = clip->samples();
    if (!seen && !clip->sampleError().empty())
        std::fprintf(stderr, "horserace: %s\n", clip->sampleError().c_str());
    int inCh = std::max(1, clip->channels());
    size_t inFrames = clip->frameCount();
    if (inFrames == 0 || clip->sampleRate() <= 0) return nullptr;
    // Linear resampling to the device rate, faster or slower by the pitch.
    double step = double(clip->sampleRate()) * (key / 100.0) / double(rate_);
    size_t outFrames = size_t(double(inFrames) / step);
    Chunk c;
    c.samples.resize(outFrames * size_t(channels_));
    for (size_t f = 0; f < outFrames; ++f) {
        double pos = double(f) * step;
        size_t i0 = std::min(size_t(pos), inFrames - 1), i1 = std::min(i0 + 1, inFrames - 1);
        double t = pos - double(i0);
        for (int ch = 0; ch < channels_; ++ch) {
            int sc = std::min(ch, inCh - 1);
            double a = src[i0 * size_t(inCh) + size_t(sc)], b = src[i1 * size_t(inCh) + size_t(sc)];
            c.samples[f * size_t(channels_) + size_t(ch)] = int16_t(std::lround(a + (b - a) * t));
        }
    }
    c.chunk = mix_.QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()),
                                 Uint32(c.samples.size() * sizeof(int16_t)));
    keepAlive_.push_back(clip);
    auto& stored = chunks_[{clip.get(), key}];
    stored = std::move(c);
    return stored.chunk;
}

int DesktopAudio::channelOf(VoiceId v) const {
    auto it = voices_.find(v);
    if (it == voices_.end()) return -1;
    int ch = it->second.channel;
    // A channel that finished may have been handed to another voice since.
    if (ch < 0 || ch >= int(channelOwner_.size()) || channelOwner_[size_t(ch)] != v) return -1;
    return ch;
}

void DesktopAudio::applyVolume(int channel, float volume) {
    float v = muted_ ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    mix_.Volume(channel, int(std::lround(v * MIX_MAX_VOLUME)));
}

void DesktopAudio::start(const VoiceStart& v, bool loop) {
    ++started_;
    if (!active_ || !v.clip) return;
    Mix_Chunk* chunk = chunkFor(v.clip, v.pitch);
    if (!chunk) return;
    // Forget voices whose channels have finished, so the table does not grow.
    for (auto it = voices_.begin(); it != voices_.end();) {
        int ch = it->second.channel;
        bool alive = ch >= 0 && channelOwner_[size_t(ch)] == it->first && mix_.Playing(ch);
        it = alive ? std::next(it) : voices_.erase(it);
    }
    int ch = mix_.PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= int(channelOwner_.size())) return; // every channel busy: the sound is dropped
    channelOwner_[size_t(ch)] = v.voice;
    voices_[v.voice] = {ch, v.volume};
    applyVolume(ch, v.volume);
    // A balance, not a fade: the near side stays at full, the far side drops with |pan|.
    // Centre (255, 255) also clears what an earlier voice on this channel set.
    float pan = std::clamp(v.pan, -1.0f, 1.0f);
    auto side = [](float f) { return Uint8(std::lround(255.0f * std::clamp(f, 0.0f, 1.0f))); };
    mix_.SetPanning(ch, side(1.0f - pan), side(1.0f + pan));
}

void DesktopAudio::stop(VoiceId voice) {
    int ch = channelOf(voice);
    if (ch >= 0) {
        mix_.HaltChannel(ch);
        channelOwner_[size_t(ch)] = 0;
    }
    voices_.erase(voice);
}

void DesktopAudio::setPaused(VoiceId voice, bool paused) {
    int ch = channelOf(voice);
    if (ch < 0) return;
    if (paused)
        mix_.Pause(ch);
    else
        mix_.Resume(ch);
}

void DesktopAudio::setVolume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.volume = volume;
    int ch = channelOf(voice);
    if (ch >= 0) applyVolume(ch, volume);
}

void DesktopAudio::setPitch(VoiceId, float) {
    // Pitch is baked into the chunk when a voice starts; a running voice keeps its rate.
}

void DesktopAudio::setMuted(bool muted) {
    muted_ = muted;
    if (!active_) return;
    for (auto& [id, v] : voices_) {
        int ch = channelOf(id);
        if (ch >= 0) applyVolume(ch, v.volume);
    }
}

void DesktopAudio::pauseAll(bool paused) {
    if (!active_) return;
    if (paused) {
        mix_.Pause(-1);
        mix_.PauseMusic();
    } else {
        mix_.Resume(-1);
        mix_.ResumeMusic();
    }
}

int DesktopAudio::channelsPlaying() const {
    return active_ ? mix_.Playing(-1) : 0;
}

int DesktopAudio::mixerVolume(VoiceId voice) const {
    int ch = active_ ? channelOf(voice) : -1;
    return ch >= 0 && mix_.Playing(ch) ? mix_.Volume(ch, -1) : -1;
}

} // namespace hr::desktop
