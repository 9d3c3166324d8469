#pragma once
// A collectable's payout: when the player's horse (the object carrying the character controller,
// or a child of it) enters this object's trigger, `collected` runs once, bound by scene data to
// `CoinManager.AddCoin` with the amount. Rivals running through it pay nothing.
#include "platform/Registry.h"
#include "platform/UiEvent.h"

namespace hr {

class CoinPickup : public Component {
public:
    UiEvent collected;

    void onTriggerEnter(Collider& other) override;
    bool taken() const { return taken_; }

    static void reflect(TypeBuilder<CoinPickup>& t) { t.field("collected", &CoinPickup::collected); }

private:
    bool taken_ = false;
};

} // namespace hr
