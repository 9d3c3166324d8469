#pragma once
// What the two track-contact variants of the player's horse share: their tunable push settings,
// the finish flag, the hurdle tags with their costs, and the sound operations the horse's
// animation events call.
#include "platform/Registry.h"
#include "platform/RigidBody.h"

namespace hr {

class Animator;
class HealthManager;

class HorseContacts : public Component {
public:
    Ref<Animator> anim;
    float waterDrag = 2.0f;
    Ref<HealthManager> health;
    bool check = true;
    ForceMode force = ForceMode::Force;
    float forcevalue = 0.0f;
    float forcevalue1 = 0.0f;

    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    void HorseFootSteps();
    void HorseFootSteps1();
    void ManSoundPlay();
    void HorseJump();
    virtual void LevelComplete() = 0;

    int hurdlesBroken() const { return hurdlesBroken_; }

protected:
    template <class T> static void reflectShared(TypeBuilder<T>& t) {
        t.field("anim", &T::anim)
            .field("waterDrag", &T::waterDrag)
            .field("force", &T::force)
            .field("forcevalue", &T::forcevalue)
            .field("forcevalue1", &T::forcevalue1)
            .method("LevelComplete", &T::LevelComplete)
            .method("HorseFootSteps", &T::HorseFootSteps)
            .method("HorseFootSteps1", &T::HorseFootSteps1)
            .method("ManSoundPlay", &T::ManSoundPlay)
            .method("HorseJump", &T::HorseJump);
    }
    virtual void waterEntered(Collider& water) = 0;
    virtual void waterLeft() = 0;
    virtual void finishCrossed(Collider& finish) = 0;
    virtual void hurdleBreak(Collider& hurdle) = 0;
    virtual void hurdleHit(const std::string& tag) { (void)tag; }
    // The push the piece gets: configured with chance 1/n, velocity change 1/n, none otherwise.
    void push(RigidBody* rb, int value);
    // Disables the finish trigger's first collider and completes the level 5 s of game time later.
    void scheduleCompletion(Collider& finish);

    int hurdlesBroken_ = 0;
};

} // namespace hr
