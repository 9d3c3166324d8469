#pragma once
// A label with the player's coin balance, read when it is enabled.
#include "platform/Registry.h"
#include "platform/Text.h"

namespace hr {

class CoinManager : public Component {
public:
    static inline Ref<CoinManager> inst;

    void onCreate() override { inst.reset(this); }
    void onEnable() override;
    void AddCoin(int coin);

    static void reflect(TypeBuilder<CoinManager>& t) {
        t.field("coinText", &CoinManager::coinText).method("AddCoin", &CoinManager::AddCoin);
    }

private:
    Ref<Text> coinText;
};

} // namespace hr
