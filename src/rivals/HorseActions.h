#pragma once
// The track-contact variant for horses on tracks whose hurdle pieces already carry rigid bodies:
// water drag, the finish leap and final idle pose through the animator, frozen rivals at the end.
#include "rivals/HorseContacts.h"

namespace hr {

class MyBaseController;

class HorseActions : public HorseContacts {
public:
    Ref<MyBaseController> horseController;
    Ref<RigidBody> horse_rigidboy;

    void onStart() override;
    void Addrigidboy(RigidBody* rb, int value);
    void LevelComplete() override;

    static void reflect(TypeBuilder<HorseActions>& t) {
        t.field("horseController", &HorseActions::horseController);
        reflectShared(t);
    }

protected:
    void waterEntered(Collider& water) override;
    void waterLeft() override;
    void finishCrossed(Collider& finish) override;
    void hurdleBreak(Collider& hurdle) override;
    void hurdleHit(const std::string& tag) override;
};

} // namespace hr
