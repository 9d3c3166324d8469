#pragma once
// A coloured image, optionally filled partway (bars); the fill amount is held in 0..1.
#include <algorithm>

#include "platform/Registry.h"

namespace hr {

class Image : public Component {
public:
    glm::vec4 color{1.0f};
    // Name of a generated sprite the renderer knows ("panel", "lock", "glow", "bar", ...).
    std::string sprite;
    // "simple" or "filled" (horizontal fill from the left).
    std::string type = "simple";
    // Whether a press on this image stops there (a modal panel) or passes on to what lies behind
    // (a bar, an icon, an overlay). Buttons, sliders and virtual buttons always take presses.
    bool catchesPresses = false;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float v) { fillAmount_ = std::clamp(v, 0.0f, 1.0f); }

    static void reflect(TypeBuilder<Image>& t) {
        t.field("color", &Image::color)
            .field("sprite", &Image::sprite)
            .field("imageType", &Image::type)
            .field("catchesPresses", &Image::catchesPresses)
            .field("fillAmount", &Image::fillAmount_);
    }

private:
    float fillAmount_ = 1.0f;
};

} // namespace hr
