/*
 * Starts an effect at the current game time and lets it lapse once duration has passed.
 */
#include "platform/ParticleEffect.h"

#include "platform/Engine.h"

namespace hr {

void ParticleEffect::play() {
    playing_ = true;
    startTime_ = clock().time();
    ++playCount_;
}

void ParticleEffect::onFrame() {
    if (playing_ && clock().time() - startTime_ >= duration) playing_ = false;
}

} // namespace hr
