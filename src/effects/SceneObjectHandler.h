#pragma once
// Switches its object off two seconds after its first frame, once per lifetime.
#include "platform/Registry.h"

namespace hr {

class SceneObjectHandler : public Component {
public:
    void onStart() override;
    void OffObject();

    static void reflect(TypeBuilder<SceneObjectHandler>& t) {
        t.method("OffObject", &SceneObjectHandler::OffObject);
    }

private:
    float offTime = 2.0f;
};

} // namespace hr
