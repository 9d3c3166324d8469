#pragma once
// Scrolls the main texture of the object's renderer: the offset follows the clock (game time since
// start x scrollSpeed), so the texture must repeat.
#include "platform/Registry.h"
#include "platform/Renderer.h"

namespace hr {

class TexturePan : public Component {
public:
    float scrollSpeed = 1.0f; // offset units per second of game time

    void onStart() override;
    void onFrame() override;

    static void reflect(TypeBuilder<TexturePan>& t) { t.field("scrollSpeed", &TexturePan::scrollSpeed); }

private:
    Ref<Renderer> rend;
    bool ownMaterial_ = false;
};

} // namespace hr
