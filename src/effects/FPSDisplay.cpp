/*
 * Smooths the frame time first, then shows its reciprocal as the rate.
 */
#include "effects/FPSDisplay.h"

#include <cstdio>

#include "platform/Clock.h"

namespace hr {

void FPSDisplay::onStart() {
    fpsText.reset(getComponent<Text>());
}

void FPSDisplay::onFrame() {
    // A tenth of the gap is closed per frame: from 0.020, a 0.030 frame gives 0.021.
    deltaTime += (clock().unscaledDeltaTime() - deltaTime) * 0.1f;
    if (!fpsText) return;
    char buf[32];
    if (deltaTime > 0.0f)
        std::snprintf(buf, sizeof buf, "FPS:%.0f", 1.0f / deltaTime);
    else
        std::snprintf(buf, sizeof buf, "FPS:0"); // no frame time measured yet
    fpsText->text = buf;
}

} // namespace hr
