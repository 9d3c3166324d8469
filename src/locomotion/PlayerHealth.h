#pragma once
// Turns contacts with "hit" and "save" objects into changes of the director's health bar.
#include "platform/Registry.h"

namespace hr {

class PlayerHealth : public Component {
public:
    void onCollisionEnter(const Collision& c) override;
    void onTriggerEnter(Collider& other) override;

    static void reflect(TypeBuilder<PlayerHealth>&) {}
};

} // namespace hr
