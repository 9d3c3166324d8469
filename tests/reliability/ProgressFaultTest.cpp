// Progress arithmetic at the ends of int's range: a balance or counter stops at the end instead
// of wrapping (a wrapped coin balance was saved as a debt of two billion).
#include <gtest/gtest.h>

#include <climits>

#include "frontend/LevelSelection.h"
#include "frontend/TotalCurrency.h"
#include "platform/AdService.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(ProgressArithmetic, CoinsUnlocksAndAdCountersSaturateInsteadOfWrapping) {
    test::TestWorld w;
    Prefs& prefs = w.prefs;

    prefs.setInt(PrefKeys::kCoin, INT_MAX);
    PlayerPrefsManager::CoinPrefSet(prefs, 100); // a win
    EXPECT_EQ(prefs.getInt(PrefKeys::kCoin, 0), INT_MAX);
    PlayerPrefsManager::CoinPrefSet(prefs, -100);
    EXPECT_EQ(prefs.getInt(PrefKeys::kCoin, 0), INT_MAX - 100);

    auto* wallet = w.scene().createObject("Coins").addComponent<TotalCurrency>();
    prefs.setInt(PrefKeys::kCoin, INT_MAX - 1);
    wallet->AddCurrency(500);
    EXPECT_EQ(prefs.getInt(PrefKeys::kCoin, 0), INT_MAX);
    prefs.setInt(PrefKeys::kCoin, INT_MIN + 1);
    wallet->SubtractCurrency(500);
    EXPECT_EQ(prefs.getInt(PrefKeys::kCoin, 0), INT_MIN);
    prefs.setInt(PrefKeys::kCoin, 0);
    wallet->SubtractCurrency(INT_MIN); // minus the most negative: the top, not a wrap to the bottom
    EXPECT_EQ(prefs.getInt(PrefKeys::kCoin, 0), INT_MAX);

    prefs.setInt(PrefKeys::kUnlockedLevel, INT_MAX);
    auto* selection = w.scene().createObject("Levels").addComponent<LevelSelection>();
    selection->unlockWithReward();
    EXPECT_EQ(prefs.getInt(PrefKeys::kUnlockedLevel, 0), INT_MAX);

    AdPacing pacing;
    pacing.minIntervalSeconds = 0.0f;
    AdPacer stored(pacing);
    stored.setStore(&prefs);
    prefs.setInt(AdPacing::kRequestsKey, INT_MAX);
    EXPECT_TRUE(stored.admit());
    EXPECT_EQ(prefs.getInt(AdPacing::kRequestsKey, 0), INT_MAX);
    EXPECT_TRUE(stored.admit()); // still past the grace requests, not back inside them
}

} // namespace
} // namespace hr
