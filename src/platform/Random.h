#pragma once
// The one seeded random generator of a run. The distributions are written here rather than taken
// from the standard library, so a seed gives the same numbers with any compiler.
#include <cstdint>

#include "platform/Math.h"

namespace hr {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);

    uint32_t nextU32();
    // Uniform integer in [min, maxExclusive); min when the range is empty.
    int range(int min, int maxExclusive);
    // Uniform float in [min, max].
    float range(float min, float max);
    // Uniform float in [0, 1].
    float value();
    // Uniform point inside the unit sphere.
    glm::vec3 insideUnitSphere();

    // The whole generator state, for recordings that must continue a run exactly.
    uint64_t state() const { return state_; }
    uint64_t increment() const { return inc_; }
    void restore(uint64_t state, uint64_t increment) {
        state_ = state;
        inc_ = increment | 1u;
    }

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

} // namespace hr
