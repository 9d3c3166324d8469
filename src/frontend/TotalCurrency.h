#pragma once
// The coin wallet: the starting grant of a fresh store, the balance label, and add, subtract,
// read and clear on the stored balance. P and Q are developer keys, live only in developer mode.
#include "platform/Registry.h"
#include "platform/Text.h"

namespace hr {

class TotalCurrency : public Component {
public:
    static inline Ref<TotalCurrency> Static;

    Ref<Text> TotalCurrencytext;
    int totalCurrency = 0;

    void onStart() override;
    void onFrame() override;

    void UpdateCurrency();
    void AddCurrency(int AddingCurrency);
    void SubtractCurrency(int SubtractingCurrency);
    int getCurrencyCount();
    // Erases the whole preference store, not only the coins.
    void ClearCurrency();

    static void reflect(TypeBuilder<TotalCurrency>& t) {
        t.field("TotalCurrencytext", &TotalCurrency::TotalCurrencytext)
            .field("totalCurrency", &TotalCurrency::totalCurrency)
            .method("UpdateCurrency", &TotalCurrency::UpdateCurrency)
            .method("AddCurrency", &TotalCurrency::AddCurrency)
            .method("SubtractCurrency", &TotalCurrency::SubtractCurrency)
            .method("getCurrencyCount", &TotalCurrency::getCurrencyCount)
            .method("ClearCurrency", &TotalCurrency::ClearCurrency);
    }
};

} // namespace hr
