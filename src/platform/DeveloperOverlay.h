#pragma once
// Shows a developer-only object (the frame counter) when the run has developer mode on.
#include "platform/Engine.h"
#include "platform/Registry.h"

namespace hr {

class DeveloperOverlay : public Component {
public:
    Ref<SceneObject> target;

    void onStart() override {
        if (target && engine().devKeys()) target->setActive(true);
    }

    static void reflect(TypeBuilder<DeveloperOverlay>& t) { t.field("target", &DeveloperOverlay::target); }
};

} // namespace hr
