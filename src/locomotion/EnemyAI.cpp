#include "locomotion/EnemyAI.h"

#include "platform/NavAgent.h"
#include "platform/Scene.h"

namespace hr {

void EnemyAI::onCreate() {
    if (SceneObject* t = scene().findWithTag("AiTarget")) destination.reset(&t->transform());
}

void EnemyAI::onEnable() {
    agent.reset(getComponent<NavAgent>());
}

void EnemyAI::StartRace() {
    if (agent && destination) agent->setDestination(destination->position());
    if (releaseBody()) startAnimations(false);
}

// Each call starts its own reset, so a second call within 0.1 s is ended early by the first.
void EnemyAI::Jump() {
    if (animator) animator->setBool("SprintJump", true);
    startRoutine(SprintJumpPulse());
}

Routine EnemyAI::SprintJumpPulse() {
    co_await seconds(0.1f);
    if (animator) animator->setBool("SprintJump", false);
}

} // namespace hr
