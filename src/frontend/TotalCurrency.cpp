#include "frontend/TotalCurrency.h"

#include "platform/Engine.h"
#include "platform/Input.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void TotalCurrency::onStart() {
    if (prefs().getInt(PrefKeys::kFirstTime, 0) == 0) {
        AddCurrency(100);
        prefs().setInt(PrefKeys::kFirstTime, 1);
    }
    UpdateCurrency();
    Static.reset(this);
    // A scene with a wallet always starts unpaused, whatever the race left behind.
    clock().setTimeScale(1.0f);
}

void TotalCurrency::onFrame() {
    // One stray key on a desktop keyboard must not wipe a player's progress: developer mode only.
    if (!engine().devKeys()) return;
    if (input().getKeyDown(Key::P)) AddCurrency(100000);
    if (input().getKeyDown(Key::Q)) ClearCurrency();
}

void TotalCurrency::UpdateCurrency() {
    totalCurrency = prefs().getInt(PrefKeys::kCoin, 0);
    if (TotalCurrencytext) TotalCurrencytext->text = std::to_string(totalCurrency);
}

void TotalCurrency::AddCurrency(int AddingCurrency) {
    prefs().setInt(PrefKeys::kCoin, saturatingAdd(prefs().getInt(PrefKeys::kCoin, 0), AddingCurrency));
    UpdateCurrency();
}

// No floor: a caller that must not overdraw compares first.
void TotalCurrency::SubtractCurrency(int SubtractingCurrency) {
    prefs().setInt(PrefKeys::kCoin, saturatingSub(prefs().getInt(PrefKeys::kCoin, 0), SubtractingCurrency));
    UpdateCurrency();
}

int TotalCurrency::getCurrencyCount() {
    return prefs().getInt(PrefKeys::kCoin, 0);
}

void TotalCurrency::ClearCurrency() {
    prefs().deleteAll();
}

} // namespace hr
