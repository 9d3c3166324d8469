#pragma once
// Drives a rival with the older brain (MyEnemyOld) and the jump pieces (AIJump) through a race on a
// track whose navigation mesh is cut by water jumps:
// - starts the brain's race when the spawner starts the others (or, for a rival the spawner did
//   not place, when it sees the player's horse released), and halts it when the spawner halts them;
// - in a take-off zone (tagged "RivalLeap") it waits for room to jump, asks AIJump to let the agent
//   go, then carries the rival along AIJump's arc to the zone's "Landing" point (keeping its place
//   across the track) and hands it back to the mesh on the far side, chasing again;
// - `JumpDone` (the end of the jump animation) clears the brain's jump and its animator's;
// - halted in the air, it lands first and stops on the far bank (not hanging over the water).
#include "platform/Registry.h"

namespace hr {

class AIJump;
class Animator;
class MyEnemyOld;
class NavAgent;

class RivalLeap : public Component {
public:
    enum class Phase { Waiting = 0, Running = 1, TakingOff = 2, Airborne = 3, Halted = 4 };

    Phase phase = Phase::Waiting;
    bool letGo = false;   // taking off: AIJump was asked to let the agent go
    bool halting = false; // halted during a leap: stop once it has landed
    int leaps = 0;        // landings so far
    Ref<MyEnemyOld> brain;
    Ref<AIJump> jumper;
    Ref<NavAgent> agent;
    Ref<Animator> anim;
    Ref<Animator> riderAnimator;
    Ref<Transform> landing; // of the zone the rival is leaping from

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;

    void StartRace();
    void GameOver();
    void JumpDone();

    static void reflect(TypeBuilder<RivalLeap>& t);

private:
    void startArc();
    void land();
    void halt();
};

} // namespace hr
