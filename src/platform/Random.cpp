/*
 * A seeded generator in which every distribution draws from nextU32(), so the order and number of
 * calls decide all later results.
 */
#include "platform/Random.h"

namespace hr {

// PCG32 (XSH RR): small state, good statistics, fully specified arithmetic.
void Random::reseed(uint64_t seed) {
    state_ = 0;
    // The low bit keeps the increment odd, which the generator needs for its full period.
    inc_ = (seed << 1u) | 1u;
    nextU32();
    state_ += seed ^ 0x853c49e6748fea9bULL;
    nextU32();
}

uint32_t Random::nextU32() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // With rot 0 the mask turns a shift by 32, which is undefined, into 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Random::range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Widened first, since the difference can exceed an int.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - min);
    // Rejection keeps the result unbiased.
    uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    uint32_t r;
    do
        r = nextU32();
    while (r >= limit);
    return min + static_cast<int>(r % span);
}

float Random::value() {
    // 24 random bits over [0, 2^24], so both ends are reachable.
    uint32_t r = nextU32() >> 7; // 25 bits
    // 2^24 itself stays and gives 1.0, while 2^24 + 1 becomes 1.
    if (r > (1u << 24)) r -= (1u << 24);
    return static_cast<float>(r) / static_cast<float>(1u << 24);
}

float Random::range(float min, float max) {
    return min + (max - min) * value();
}

glm::vec3 Random::insideUnitSphere() {
    for (;;) {
        glm::vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

} // namespace hr
