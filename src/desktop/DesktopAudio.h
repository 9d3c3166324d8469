#pragma once
// Sound through SDL2_mixer: one mixer channel per live voice, one chunk per clip and pitch made
// from the clip's 16-bit samples (resampled to the device's rate; the pitch is applied by
// resampling too, so it is fixed when a voice starts). Without an audio device the output stays
// silent and accepts every call, so the game runs the same either way.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/MixerLibrary.h"
#include "platform/AudioOutput.h"

namespace hr::desktop {

class DesktopAudio : public AudioOutput {
public:
    // Opens the mixer; on failure the output is silent and `message` says why (one line).
    DesktopAudio(std::string& message);
    ~DesktopAudio() override;
    DesktopAudio(const DesktopAudio&) = delete;

    bool active() const { return active_; }
    // Silences everything without stopping it (an advertisement card is showing).
    void setMuted(bool muted);
    bool muted() const { return muted_; }
    // The app sent to the background: every channel stops where it is, and carries on on return.
    void pauseAll(bool paused);

    void play(const VoiceStart& v) override { start(v, v.loop); }
    void oneShot(const VoiceStart& v) override { start(v, false); }
    void stop(VoiceId voice) override;
    void setPaused(VoiceId voice, bool paused) override;
    void setVolume(VoiceId voice, float volume) override;
    void setPitch(VoiceId voice, float pitch) override;

    // Voices started and channels in use (the stats overlay).
    size_t voicesStarted() const { return started_; }
    int channelsPlaying() const;
    // The mixer volume (0..128) a live voice plays at now; -1 for a voice that is not playing.
    int mixerVolume(VoiceId voice) const;

private:
    struct Chunk {
        std::vector<int16_t> samples;
        Mix_Chunk* chunk = nullptr;
    };
    struct Voice {
        int channel = -1;
        float volume = 1.0f;
    };
    void start(const VoiceStart& v, bool loop);
    Mix_Chunk* chunkFor(const std::shared_ptr<const AudioClip>& clip, float pitch);
    int channelOf(VoiceId v) const;
    void applyVolume(int channel, float volume);

    MixerLibrary mix_;
    bool active_ = false;
    bool muted_ = false;
    int rate_ = 44100;
    int channels_ = 2;
    std::map<std::pair<const AudioClip*, int>, Chunk> chunks_;
    std::vector<std::shared_ptr<const AudioClip>> keepAlive_;
    std::unordered_map<VoiceId, Voice> voices_;
    std::vector<VoiceId> channelOwner_;
    size_t started_ = 0;
};

} // namespace hr::desktop
