/*
 * Submits the finish post first, then the markers in list order, each centred on its point of the
 * strip.
 */
#include "desktop/ProgressStripDrawing.h"

#include <algorithm>

#include "desktop/UiRenderer.h"
#include "race/ProgressStrip.h"

namespace hr::desktop {

void drawProgressStrip(UiRenderer& ui, const PixelRect& rect, const ProgressStrip& strip, float scale) {
    float cy = rect.y + rect.h * 0.5f;
    float post = std::max(2.0f, 3.0f * scale);
    // Centred on the right edge and twice the strip's height: for y 100 and h 10 it spans 95 to
    // 115.
    ui.sprite({rect.x + rect.w - post * 0.5f, cy - rect.h, post, rect.h * 2.0f}, "bar", {1, 1, 1, 0.95f},
              scale);
    for (const ProgressStrip::Marker& m : strip.markers) {
        float x = rect.x + rect.w * m.at;
        // With markerSize 20 and scale 1, the player's disc is 25 across inside a 29 ring, a
        // rival's 18.
        float d = strip.markerSize * scale * (m.player ? 1.25f : 0.9f);
        if (m.player) {
            float ring = d + std::max(3.0f, 4.0f * scale);
            ui.sprite({x - ring * 0.5f, cy - ring * 0.5f, ring, ring}, "circle", {0.05f, 0.05f, 0.05f, 0.9f},
                      scale);
        }
        ui.sprite({x - d * 0.5f, cy - d * 0.5f, d, d}, "circle",
                  m.player ? strip.playerColor : strip.rivalColor, scale);
    }
}

} // namespace hr::desktop
