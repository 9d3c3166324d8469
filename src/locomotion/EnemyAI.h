#pragma once
// Rival form of the tilt-steered horse, a HorseController in all else: a navigation agent carries
// it. The start sends the agent to the "AiTarget" and plays the gallop; its own started flag stays
// off, so it neither pushes the body nor eases its heading. Its jump is a short "SprintJump" pulse.
#include "locomotion/HorseController.h"
#include "platform/NavAgent.h"

namespace hr {

class EnemyAI : public HorseController {
public:
    Ref<NavAgent> agent;        // tunable; the object's own at each enable
    Ref<Transform> destination; // tunable; the "AiTarget" at creation when there is one

    void onCreate() override;
    void onEnable() override;
    void onPhysicsTick() override {}
    void StartRace() override;
    void Jump() override;

    static void reflect(TypeBuilder<EnemyAI>& t) {
        t.field("rb", &EnemyAI::rb);
        reflectShared(t);
        t.field("agent", &EnemyAI::agent).field("destination", &EnemyAI::destination);
    }

private:
    Routine SprintJumpPulse();
};

} // namespace hr
