/*
 * Invokes calls once, on the first frame at least delay after onStart.
 */
#include "platform/SceneOpening.h"

#include "platform/Engine.h"

namespace hr {

void SceneOpening::onFrame() {
    if (done_ || clock().time() - startTime_ < delay) return;
    done_ = true;
    calls.invoke();
}

} // namespace hr
