/*
 * Looks the agent up afresh on each enable, and disabling reverses the same three settings;
 * without an agent both hooks do nothing.
 */
#include "rivals/NpcController.h"

#include "platform/NavAgent.h"

namespace hr {

void NpcController::onEnable() {
    agent.reset(getComponent<NavAgent>());
    if (!agent) return;
    agent->updatePosition = true;
    agent->updateRotation = true;
    agent->setStopped(false);
}

void NpcController::onDisable() {
    if (!agent) return;
    agent->updatePosition = false;
    agent->updateRotation = false;
    agent->setStopped(true);
}

} // namespace hr
