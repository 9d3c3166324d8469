/*
 * Passes coin amounts to the player's preferences and refreshes an optional label from the stored
 * balance, which is read back, not computed here.
 */
#include "race/CoinManager.h"

#include "platform/Engine.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void CoinManager::onEnable() {
    if (coinText) coinText->text = std::to_string(PlayerPrefsManager::CoinPrefGet(prefs()));
}

void CoinManager::AddCoin(int coin) {
    PlayerPrefsManager::CoinPrefSet(prefs(), coin);
    if (coinText) coinText->text = std::to_string(PlayerPrefsManager::CoinPrefGet(prefs()));
}

} // namespace hr
