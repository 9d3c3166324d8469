#pragma once
// Runs a scene's opening calls once, on its first frame tick: after every creation, enable and
// first-frame hook of the loaded scene (so the level is built and the director has started).
#include "platform/Clock.h"
#include "platform/UiEvent.h"

namespace hr {

class SceneOpening : public Component {
public:
    UiEvent calls;
    float delay = 0.0f; // game seconds after the first frame

    void onStart() override { startTime_ = clock().time(); }
    void onFrame() override;

    static void reflect(TypeBuilder<SceneOpening>& t) {
        t.field("calls", &SceneOpening::calls).field("delay", &SceneOpening::delay);
    }

private:
    float startTime_ = 0.0f;
    bool done_ = false;
};

} // namespace hr
