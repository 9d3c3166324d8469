#pragma once
// A rival's side of the track contacts: jump zones and loose hurdle pieces.
#include "platform/Registry.h"

namespace hr {

class MyEnemy;

class EnemyInteractions : public Component {
public:
    Ref<MyEnemy> enemyAI;
    bool check = true;

    void onEnable() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void onCollisionEnter(const Collision& c) override;
    void CheckTrue() { check = true; }

    static void reflect(TypeBuilder<EnemyInteractions>& t) {
        t.method("CheckTrue", &EnemyInteractions::CheckTrue);
    }
};

} // namespace hr
