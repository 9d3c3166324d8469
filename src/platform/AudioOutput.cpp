#include "platform/AudioOutput.h"

namespace hr {

void RecordingAudioOutput::record(const VoiceStart& v, bool oneShot) {
    ++totalPlays_;
    if (capacity_ == 0) return;
    // Once the list is full the oldest record makes room and lends its strings to the new one,
    // so a long run stops allocating for them.
    AudioPlayRecord r;
    if (plays_.size() >= capacity_) {
        r = std::move(plays_.front());
        plays_.pop_front();
    }
    r.voice = v.voice;
    r.time = v.time;
    r.source.assign(v.source);
    r.clip.assign(v.clipPath);
    r.effectiveVolume = v.volume;
    r.pitch = v.pitch;
    r.loop = v.loop;
    r.oneShot = oneShot;
    r.pan = v.pan;
    plays_.push_back(std::move(r));
}

void RecordingAudioOutput::event(AudioVoiceEvent::Kind kind, VoiceId voice, float value) {
    events_.push_back({kind, voice, value});
    if (events_.size() > capacity_) events_.pop_front();
}

std::vector<AudioPlayRecord> RecordingAudioOutput::playsOf(std::string_view clipPath) const {
    std::vector<AudioPlayRecord> out;
    for (const auto& p : plays_)
        if (p.clip == clipPath) out.push_back(p);
    return out;
}

std::vector<AudioVoiceEvent> RecordingAudioOutput::eventsOf(VoiceId voice) const {
    std::vector<AudioVoiceEvent> out;
    for (const auto& e : events_)
        if (e.voice == voice) out.push_back(e);
    return out;
}

} // namespace hr
