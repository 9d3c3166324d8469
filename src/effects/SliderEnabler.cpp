#include "effects/SliderEnabler.h"

#include <algorithm>

#include "platform/AudioSource.h"
#include "platform/Clock.h"
#include "platform/Collider.h"
#include "race/GamePlaySounds.h"

namespace hr {

void SliderEnabler::onStart() {
    sounder.reset(getComponent<AudioSource>());
}

void SliderEnabler::onTriggerEnter(Collider& other) {
    if (!other.sceneObject().compareTag("Enemy")) return;
    detecteds.emplace_back(&other.transform());
    if (detecteds.size() != 1) return;
    if (sounder) {
        std::shared_ptr<AudioClip> clip =
            currentSound < int(fightMusics.size()) ? fightMusics[currentSound] : nullptr;
        sounder->setClip(clip);
        sounder->play();
    }
    stopAllRoutines();
    startRoutine("FadeIn");
    currentSound = fightMusics.empty() ? 0 : (currentSound + 1) % int(fightMusics.size());
}

void SliderEnabler::onTriggerExit(Collider& other) {
    if (!other.sceneObject().compareTag("Enemy")) return;
    left(&other.transform());
}

void SliderEnabler::EnemyDead(Transform* t) {
    if (std::find(detecteds.begin(), detecteds.end(), t) == detecteds.end()) return;
    left(t);
}

void SliderEnabler::left(Transform* t) {
    auto it = std::find(detecteds.begin(), detecteds.end(), t);
    if (it != detecteds.end()) detecteds.erase(it);
    if (!detecteds.empty()) return;
    stopAllRoutines();
    startRoutine("FadeOut");
}

// Full volume one second after silence. Full is the race music's level when the race has its
// sound board: a player who turned the music down is not met by fight music at the maximum.
Routine SliderEnabler::FadeIn() {
    float full = 1.0f;
    if (GamePlaySounds::instance && GamePlaySounds::instance->backMusic)
        full = std::min(full, GamePlaySounds::instance->backMusic->volume());
    while (sounder && sounder->volume() < full) {
        sounder->setVolume(std::min(full, sounder->volume() + clock().deltaTime()));
        co_await nextFrame();
    }
}

// Silence two seconds after full volume, then the source stops.
Routine SliderEnabler::FadeOut() {
    while (sounder && sounder->volume() > 0.0f) {
        sounder->setVolume(sounder->volume() - 0.5f * clock().deltaTime());
        co_await nextFrame();
    }
    if (sounder) sounder->stop();
}

} // namespace hr
