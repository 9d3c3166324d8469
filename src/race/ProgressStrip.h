#pragma once
// The progress strip of the HUD: one marker per horse at its share of the track, start to finish.
// The standings fill the markers every frame; the desktop draws them over the strip's rectangle.
#include <vector>

#include "platform/Registry.h"

namespace hr {

class ProgressStrip : public Component {
public:
    struct Marker {
        float at = 0.0f; // 0 at the start line, 1 at the finish
        bool player = false;
    };
    std::vector<Marker> markers;

    // Look, set by the scene.
    glm::vec4 playerColor{1.0f, 0.85f, 0.2f, 1.0f};
    glm::vec4 rivalColor{0.85f, 0.9f, 1.0f, 0.9f};
    float markerSize = 18.0f; // pixels at the reference resolution

    static void reflect(TypeBuilder<ProgressStrip>& t) {
        t.field("playerColor", &ProgressStrip::playerColor)
            .field("rivalColor", &ProgressStrip::rivalColor)
            .field("markerSize", &ProgressStrip::markerSize);
    }
};

} // namespace hr
