#pragma once
// Particles of a playing effect, worked out from its start: every particle's path is a pure
// function of the effect's settings, a seed and the age of the play, so a paused race shows the
// same splash frozen and a screenshot at a given moment is always the same picture.
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace hr::desktop {

struct ParticleSettings {
    float duration = 1.0f;
    int maxParticles = 40;
    glm::vec4 color{1.0f};
    float startSpeed = 4.0f;
    float startSize = 0.3f;
    float gravity = 9.81f;
};

struct Particle {
    glm::vec3 position;
    float size;
    glm::vec4 color;
};

// Particles alive `age` seconds after the play started at `origin`. A burst: all are emitted within
// the first fifth of the duration, thrown up and outwards, fall under gravity and fade out; none is
// alive once the duration has passed. At most 2000 per effect.
void simulateParticles(const ParticleSettings& s, glm::vec3 origin, float age, uint32_t seed,
                       std::vector<Particle>& out);

} // namespace hr::desktop
