#pragma once
// One blink of an overlay image each time the object is activated: fade in, hold, fade out, then
// the object switches itself off. Only the image's alpha changes.
#include "platform/Image.h"
#include "platform/Registry.h"

namespace hr {

class FadeOut : public Component {
public:
    Ref<Image> m_BlinkImage;
    float m_BlinkTime = 0.2f;           // seconds fully opaque
    float m_BlinkTransitionTime = 0.2f; // seconds of each fade; must be above 0

    void onEnable() override;

    static void reflect(TypeBuilder<FadeOut>& t) {
        t.field("m_BlinkImage", &FadeOut::m_BlinkImage)
            .field("m_BlinkTime", &FadeOut::m_BlinkTime)
            .field("m_BlinkTransitionTime", &FadeOut::m_BlinkTransitionTime)
            .method("Blink", &FadeOut::Blink);
    }

private:
    Routine Blink();
    void setOpacity(float a);
    bool reported_ = false;
};

} // namespace hr
