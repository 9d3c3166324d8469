#pragma once
// The integer health counter of the player's horse; hurdles lower it, at zero the race fails.
#include "platform/Registry.h"
#include "platform/Slider.h"

namespace hr {

class HealthManager : public Component {
public:
    static inline Ref<HealthManager> instance;

    int Health = 10;
    int currentHealth = 0;
    Ref<Slider> healthslider;

    void onCreate() override { instance.reset(this); }
    void onStart() override { currentHealth = Health; }
    void SetHealth();
    void Demage(int demage);

    static void reflect(TypeBuilder<HealthManager>& t) {
        t.field("Health", &HealthManager::Health)
            .method("SetHealth", &HealthManager::SetHealth)
            .method("Demage", &HealthManager::Demage);
    }
};

} // namespace hr
