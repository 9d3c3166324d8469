/*
 * Hands ID to the reward manager, whose switch picks the grant by it.
 */
#include "frontend/IdSetter.h"

#include "frontend/RewardManager.h"

namespace hr {

void IdSetter::GetId() {
    if (RewardManager::Instance) RewardManager::Instance->_ID = ID;
}

} // namespace hr
