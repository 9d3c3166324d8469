#pragma once
// The older rival brain a rival template may carry instead of MyEnemy: the same idle, walk and
// chase, but it is started only by content (never by the spawner), takes the "AiTarget" whatever
// the scene data says, signals chase and jump through "State" (2 and 10), and handles jump zones
// itself: the first rival to touch one switches it off.
#include "rivals/RivalBrain.h"

namespace hr {

class MyEnemyOld : public RivalBrain {
public:
    bool jump = false; // a jump zone was entered and not yet cleared

    void onEnable() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;

    void StartRace();
    void Jump();
    void Jumpfalse() { jump = false; }
    using RivalBrain::GetHeight;
    using RivalBrain::HorseFootSteps1;
    using RivalBrain::HorseFootSteps2;
    using RivalBrain::HorseJump;
    using RivalBrain::Repositioning;
    using RivalBrain::StartIdle; // for RivalLeap's halt; content cannot call it
    using RivalBrain::TargetExit;

    static void reflect(TypeBuilder<MyEnemyOld>& t);

protected:
    // Always the "AiTarget" (empty when the level has none), replacing any scene value.
    void chooseTarget() override;
    void signalChase() override;
};

} // namespace hr
