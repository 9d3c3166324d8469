#include "effects/TexturePan.h"

#include <memory>

#include "platform/Clock.h"

namespace hr {

void TexturePan::onStart() {
    rend.reset(getComponent<Renderer>());
}

void TexturePan::onFrame() {
    if (!rend) return;
    // The renderer's own copy of its material: other objects sharing the material do not scroll.
    if (!ownMaterial_) {
        auto own =
            rend->material ? std::make_shared<Material>(*rend->material) : std::make_shared<Material>();
        rend->setMaterial(std::move(own));
        ownMaterial_ = true;
    }
    rend->material->setTextureOffset("_MainTex", {0.0f, clock().time() * scrollSpeed});
}

} // namespace hr
