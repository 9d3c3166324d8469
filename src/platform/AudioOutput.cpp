#include "platform/AudioOutput.h"

namespace hr {

void RecordingAudioOutput::record(const VoiceStart& v, bool oneShot) {
    plays_.push_back({v.voice, v.time, v.source, v.clipPath, v.volume, v.pitch, v.loop, oneShot, v.pan});
    ++totalPlays_;
    if (plays_.size() > capacity_) plays_.pop_front();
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
