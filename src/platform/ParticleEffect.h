#pragma once
// A particle effect as data: the desktop draws it while it plays; headless runs count plays.
#include "platform/Registry.h"

namespace hr {

class ParticleEffect : public Component {
public:
    float duration = 1.0f;
    int maxParticles = 40;
    glm::vec4 color{0.7f, 0.85f, 1.0f, 0.8f};
    float startSpeed = 4.0f;
    float startSize = 0.3f;
    float gravity = 9.81f;
    bool playOnAwake = false;

    void play();
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    // Game time of the last play; the renderer derives the particles from it.
    float playStartTime() const { return startTime_; }
    int playCount() const { return playCount_; }

    void onEnable() override {
        if (playOnAwake) play();
    }
    void onFrame() override;

    static void reflect(TypeBuilder<ParticleEffect>& t) {
        t.field("duration", &ParticleEffect::duration)
            .field("maxParticles", &ParticleEffect::maxParticles)
            .field("color", &ParticleEffect::color)
            .field("startSpeed", &ParticleEffect::startSpeed)
            .field("startSize", &ParticleEffect::startSize)
            .field("gravity", &ParticleEffect::gravity)
            .field("playOnAwake", &ParticleEffect::playOnAwake)
            .method("Play", &ParticleEffect::play)
            .method("Stop", &ParticleEffect::stop);
    }

private:
    bool playing_ = false;
    float startTime_ = 0.0f;
    int playCount_ = 0;
};

} // namespace hr
