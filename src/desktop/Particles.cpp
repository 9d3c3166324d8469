#include "desktop/Particles.h"

#include <algorithm>
#include <cmath>

namespace hr::desktop {

namespace {

// A small integer hash: the same seed and index give the same particle on every machine.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float unit(uint32_t seed, uint32_t i, uint32_t channel) {
    return float(hash(seed ^ hash(i * 4u + channel + 0x9e3779b9U)) >> 8) / float(1u << 24);
}

} // namespace

void simulateParticles(const ParticleSettings& s, glm::vec3 origin, float age, uint32_t seed,
                       std::vector<Particle>& out) {
    if (age < 0.0f || s.duration <= 0.0f || age > s.duration) return;
    int n = std::clamp(s.maxParticles, 0, 2000);
    for (int i = 0; i < n; ++i) {
        uint32_t k = static_cast<uint32_t>(i);
        float birth = unit(seed, k, 0) * s.duration * 0.2f;
        float life = s.duration * (0.55f + 0.45f * unit(seed, k, 1)) - birth;
        float t = age - birth;
        if (t < 0.0f || t > life || life <= 0.0f) continue;
        // Thrown up and out in a cone: mostly upwards, spread evenly around.
        float around = unit(seed, k, 2) * 6.2831853f;
        float tilt = 0.25f + 0.75f * unit(seed, k, 3);
        glm::vec3 dir(std::sin(around) * tilt, 1.0f, std::cos(around) * tilt);
        dir = glm::normalize(dir);
        float speed = s.startSpeed * (0.5f + 0.5f * unit(seed, k ^ 0x55u, 1));
        glm::vec3 p = origin + dir * speed * t - glm::vec3(0.0f, 0.5f * s.gravity * t * t, 0.0f);
        // Drops do not fall through the surface they came from.
        p.y = std::max(p.y, origin.y);
        float f = t / life;
        Particle q;
        q.position = p;
        q.size = s.startSize * (1.0f - 0.5f * f) * (0.7f + 0.6f * unit(seed, k ^ 0xaau, 2));
        q.color = s.color;
        q.color.w *= 1.0f - f * f;
        out.push_back(q);
    }
}

} // namespace hr::desktop
