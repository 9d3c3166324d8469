#pragma once
// Track contacts of the player's horse: water, the finish sequence, hurdles that cost health and
// break into pieces under physics, and the completion that halts the horse and the rivals.
#include "locomotion/HorseController.h"
#include "rivals/HorseContacts.h"

namespace hr {

class CapsuleCollider;
class NavObstacle;

class HorseInteractions : public HorseContacts {
public:
    // The horse's tilt-steering controller when it carries one (scene data may name it); nothing
    // here uses it further.
    Ref<HorseController> horseController;
    Ref<CapsuleCollider> capsuleCollider;
    Ref<NavObstacle> navMeshObstacle;
    Ref<RigidBody> rb;
    Ref<Collider> collider;

    void onStart() override;
    void Addrigidboy(RigidBody* rb, int value, Collider* collider);
    void LevelComplete() override;

    static void reflect(TypeBuilder<HorseInteractions>& t) {
        t.field("horseController", &HorseInteractions::horseController);
        reflectShared(t);
    }

protected:
    void waterEntered(Collider& water) override;
    void waterLeft() override;
    void finishCrossed(Collider& finish) override;
    void hurdleBreak(Collider& hurdle) override;
};

} // namespace hr
