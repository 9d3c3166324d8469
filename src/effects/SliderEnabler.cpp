#include "effects/SliderEnabler.h"

#include <algorithm>

#include "platform/AudioSource.h"
#include "platform/Clock.h"
#include "platform/Collider.h"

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

// Full volume one second after silence.
Routine SliderEnabler::FadeIn() {
    while (sounder && sounder->volume() < 1.0f) {
        sounder->setVolume(sounder->volume() + clock().deltaTime());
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
