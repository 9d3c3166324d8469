#pragma once
// Where the sound of AudioSources goes. Sources do all the bookkeeping (volumes, one-shot
// factors, mute, when a clip has ended) and tell the output about voices: one clip playing once
// or in a loop, named by a VoiceId. An output only starts, stops and adjusts voices.
//
// Headless runs use RecordingAudioOutput, which keeps every play for tests and reports. The
// desktop output implements the same interface on SDL2_mixer: one mixer channel per live voice,
// a cached chunk per clip (AudioClip keeps its 16-bit samples for that), volume 0..1 mapped to
// 0..MIX_MAX_VOLUME. Such an output must tolerate ids it does not know (a voice that has already
// ended on its own, or one started on an output that was replaced).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hr {

class AudioClip;

using VoiceId = uint64_t;

struct VoiceStart {
    VoiceId voice = 0;
    std::shared_ptr<const AudioClip> clip; // never null
    // Both valid for the call that receives them only: an output keeps copies, not the views.
    std::string_view clipPath; // resource path, "sounds/jump"
    std::string_view source;   // object path of the playing source, "Sounds/Vfx"
    float time = 0.0f;         // game time of the start
    float volume = 1.0f;       // what to play at: source volume × one-shot factor, 0 when muted
    float pitch = 1.0f;        // playback rate; 2 plays twice as fast and an octave up
    bool loop = false;
    float pan = 0.0f; // stereo place: -1 all left, 0 centre, 1 all right
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // The source's own clip, restarted by AudioSource::play(); may loop.
    virtual void play(const VoiceStart& v) = 0;
    // A clip played once on top of whatever the source plays; never loops.
    virtual void oneShot(const VoiceStart& v) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void setPaused(VoiceId voice, bool paused) = 0;
    virtual void setVolume(VoiceId voice, float volume) = 0;
    virtual void setPitch(VoiceId voice, float pitch) = 0;

    // Ids are unique for the life of the output.
    VoiceId newVoiceId() { return ++lastVoice_; }

private:
    VoiceId lastVoice_ = 0;
};

// One play as the headless output saw it.
struct AudioPlayRecord {
    VoiceId voice = 0;
    float time = 0.0f;  // game time
    std::string source; // object path
    std::string clip;   // resource path
    float effectiveVolume = 0.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool oneShot = false;
    float pan = 0.0f;
};

// A change to a voice after its start.
struct AudioVoiceEvent {
    enum class Kind { Stop, Pause, Resume, Volume, Pitch };
    Kind kind = Kind::Stop;
    VoiceId voice = 0;
    float value = 0.0f; // the volume or pitch; 0 for the others
};

// Plays nothing and remembers the newest `capacity` entries of each list. Its readers (tests, the
// soak's counts) look at the last few dozen plays of a scene; --log audio prints as it goes and
// keeps nothing. The default bound keeps a process that plays many races at a flat size: it was
// 100,000 once and the records alone grew RSS by 15 MiB over a hundred races.
class RecordingAudioOutput : public AudioOutput {
public:
    void play(const VoiceStart& v) override { record(v, false); }
    void oneShot(const VoiceStart& v) override { record(v, true); }
    void stop(VoiceId voice) override { event(AudioVoiceEvent::Kind::Stop, voice, 0.0f); }
    void setPaused(VoiceId voice, bool paused) override {
        event(paused ? AudioVoiceEvent::Kind::Pause : AudioVoiceEvent::Kind::Resume, voice, 0.0f);
    }
    void setVolume(VoiceId voice, float volume) override {
        event(AudioVoiceEvent::Kind::Volume, voice, volume);
    }
    void setPitch(VoiceId voice, float pitch) override { event(AudioVoiceEvent::Kind::Pitch, voice, pitch); }

    const std::deque<AudioPlayRecord>& plays() const { return plays_; }
    const std::deque<AudioVoiceEvent>& events() const { return events_; }
    // Plays since the start, including those dropped for capacity.
    uint64_t totalPlays() const { return totalPlays_; }
    // The recorded plays of one clip, oldest first.
    std::vector<AudioPlayRecord> playsOf(std::string_view clipPath) const;
    // The events of one voice, oldest first.
    std::vector<AudioVoiceEvent> eventsOf(VoiceId voice) const;
    void clear() {
        plays_.clear();
        events_.clear();
    }
    void setCapacity(size_t n) { capacity_ = n; }
    static constexpr size_t kDefaultCapacity = 1024;

private:
    void record(const VoiceStart& v, bool oneShot);
    void event(AudioVoiceEvent::Kind kind, VoiceId voice, float value);

    std::deque<AudioPlayRecord> plays_;
    std::deque<AudioVoiceEvent> events_;
    uint64_t totalPlays_ = 0;
    size_t capacity_ = kDefaultCapacity;
};

} // namespace hr
