#include "race/CoinPickup.h"

#include "locomotion/MyBaseController.h"
#include "platform/Collider.h"

namespace hr {

void CoinPickup::onTriggerEnter(Collider& other) {
    if (taken_ || other.isTrigger()) return; // a sensing volume takes nothing, as with `collect`
    for (Transform* t = &other.transform(); t; t = t->parent()) {
        if (!t->sceneObject().getComponent<MyBaseController>()) continue;
        taken_ = true;
        collected.invoke();
        return;
    }
}

} // namespace hr
