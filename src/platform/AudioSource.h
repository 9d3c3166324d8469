#pragma once
// A sound emitter on a scene object: its own clip (played, restarted, stopped, paused) plus any
// number of one-shots on top, all scaled by the source's volume and pitch.
//
// Sound runs on real time, not game time: pausing the race (time scale 0) or the finish's slow
// motion does not freeze or slow the music, as in any game. So isPlaying() and time() follow the
// clock's unscaled time (fixed 1/60 s steps headless, so runs stay reproducible), while the
// record of a play and its log line carry the game time at which it started.
//
// Every play writes one line in the log's "audio" category:
//   t=12.345 src=Sounds/Vfx clip=sounds/jump vol=0.800 pitch=1.00 one-shot
// (game time, object path, clip path, effective volume, pitch, then "one-shot" or "loop" when
// they apply).
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioClip.h"
#include "platform/AudioOutput.h"
#include "platform/Registry.h"

namespace hr {

class AudioSource : public Component {
public:
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops the one playing; play() starts the new one.
    void setClip(std::shared_ptr<AudioClip> clip);
    // 0..1; values outside are clamped. Reaches the voices already playing at once.
    float volume() const;
    void setVolume(float volume);
    // Playback rate (1 normal). Applies to the voices already playing; a non-finite value is ignored.
    float pitch() const { return pitch_; }
    void setPitch(float pitch);
    // Read when play() starts the clip; changing it later affects the next play().
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    // Silences every voice of the source without stopping them.
    bool mute() const { return mute_; }
    void setMute(bool mute);
    // Plays the clip whenever the source becomes enabled and active.
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool v) { playOnAwake_ = v; }

    // Plays the source's clip from its start, replacing what it played before; one-shots go on.
    // Nothing happens without a clip or while the source is disabled or its object inactive.
    void play();
    // Stops the clip and every one-shot of this source.
    void stop();
    // Holds every voice where it is; unPause() lets them go on. play() after pause() restarts.
    void pause();
    void unPause();
    // Plays `clip` once on top of whatever the source plays, at volumeScale × the source's volume.
    void playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale);
    // The same, placed in the stereo field (-1 left .. 1 right): a sound from beside the listener.
    void playOneShotPanned(std::shared_ptr<AudioClip> clip, float volumeScale, float pan);
    void playOneShot(std::shared_ptr<AudioClip> clip) { playOneShot(std::move(clip), 1.0f); }

    // The source's own clip is playing: started, not stopped or paused, and (unless it loops) its
    // length divided by the pitch has not yet passed in real time. One-shots do not count.
    bool isPlaying() const;
    // Position in the playing clip in seconds (wrapping when it loops); 0 when nothing plays.
    float time() const;
    // Voices still sounding, the clip and the one-shots (tests and diagnostics).
    size_t voiceCount() const;

    void onEnable() override;
    void onDisable() override { stopAll(); }
    void onDestroy() override { stopAll(); }

    static void reflect(TypeBuilder<AudioSource>& t) {
        t.field("clip", &AudioSource::clip_)
            .field("volume", &AudioSource::volume_)
            .field("pitch", &AudioSource::pitch_)
            .field("loop", &AudioSource::loop_)
            .field("playOnAwake", &AudioSource::playOnAwake_)
            .field("mute", &AudioSource::mute_)
            .method("Play", &AudioSource::play)
            .method("Stop", &AudioSource::stop)
            .method("Pause", &AudioSource::pause)
            .method("UnPause", &AudioSource::unPause)
            .method("PlayOneShot", static_cast<void (AudioSource::*)(std::shared_ptr<AudioClip>)>(
                                       &AudioSource::playOneShot));
    }

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<AudioClip> clip;
        double length = 0.0; // seconds at pitch 1
        float factor = 1.0f; // one-shot volume scale; 1 for the clip
        bool oneShot = false;
        bool loop = false;
        bool paused = false;
        double basePosition = 0.0; // seconds into the clip at baseTicks
        int64_t baseTicks = 0;     // real time
    };

    AudioOutput& output() const;
    int64_t now() const;
    double positionAt(const Voice& v, int64_t ticks) const;
    double positionOf(const Voice& v) const;
    bool endedAt(const Voice& v, int64_t ticks) const;
    bool ended(const Voice& v) const;
    const Voice* mainVoice() const;
    void prune();
    void pruneSometimes();
    void rebase();
    float effectiveVolume(const Voice& v) const;
    void start(std::shared_ptr<AudioClip> clip, float factor, bool oneShot, float pan = 0.0f);
    void stopAll();

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool playOnAwake_ = false;
    bool mute_ = false;
    std::vector<Voice> voices_;
    static constexpr size_t kPruneAtLeast = 16;
    size_t pruneAt_ = kPruneAtLeast; // voices_ size at which a one-shot prunes first
    // Reused by every start: the object path handed to the output and the log line.
    std::string path_;
    std::string line_;
};

} // namespace hr
