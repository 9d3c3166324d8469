/*
 * Finds the source on creation, then on enable draws a clip index and plays that clip as a
 * one-shot; an empty list is reported the first time only.
 */
#include "effects/RandomSound.h"

#include "platform/AudioSource.h"
#include "platform/Engine.h"
#include "platform/Random.h"

namespace hr {

void RandomSound::onCreate() {
    audioSource.reset(getComponent<AudioSource>());
}

void RandomSound::onEnable() {
    if (sounds.empty()) {
        if (!reported_)
            reportContentError("RandomSound on '" + sceneObject().name() + "', field sounds: no clips");
        reported_ = true;
        return;
    }
    int i = random().range(0, int(sounds.size()));
    if (audioSource) audioSource->playOneShot(sounds[i]);
}

} // namespace hr
