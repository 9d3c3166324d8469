#pragma once
// Fight music while at least one rival (tag "Enemy") is inside this object's trigger: the first
// one in starts the next of the three tracks and fades it in; when the last one has left the music
// fades out and stops. Fades start from whatever volume the source has.
#include <memory>
#include <vector>

#include "platform/AudioClip.h"
#include "platform/Registry.h"

namespace hr {

class AudioSource;

class SliderEnabler : public Component {
public:
    std::vector<std::shared_ptr<AudioClip>> fightMusics{3};

    void onStart() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // A rival inside the trigger is gone.
    void EnemyDead(Transform* t);

    int nextTrack() const { return currentSound; }
    size_t inside() const { return detecteds.size(); }

    static void reflect(TypeBuilder<SliderEnabler>& t) {
        t.field("fightMusics", &SliderEnabler::fightMusics)
            .method("EnemyDead", &SliderEnabler::EnemyDead)
            .method("FadeIn", &SliderEnabler::FadeIn)
            .method("FadeOut", &SliderEnabler::FadeOut);
    }

private:
    Routine FadeIn();
    Routine FadeOut();
    void left(Transform* t);

    Ref<AudioSource> sounder;
    int currentSound = 0;
    std::vector<Ref<Transform>> detecteds;
};

} // namespace hr
