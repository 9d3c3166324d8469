/*
 * Runs one routine per activation, which changes the image's alpha once a frame and deactivates
 * the object as its last step.
 */
#include "effects/FadeOut.h"

#include "platform/Clock.h"
#include "platform/Engine.h"

namespace hr {

void FadeOut::onEnable() {
    // The negated test also catches NaN. Blink then skips both fades but still holds the image.
    if (!(m_BlinkTransitionTime > 0.0f) && !reported_) {
        reported_ = true;
        reportContentError("FadeOut on '" + sceneObject().name() +
                           "', field m_BlinkTransitionTime: must be above 0; the blink has no fades");
    }
    startRoutine(Blink());
}

void FadeOut::setOpacity(float a) {
    if (!m_BlinkImage) return;
    glm::vec4 c = m_BlinkImage->color;
    c.w = a;
    m_BlinkImage->color = c;
}

Routine FadeOut::Blink() {
    const float T = m_BlinkTransitionTime;
    if (T > 0.0f) {
        float t = 0.0f;
        // The step past T is not drawn, so full opacity is set afterwards: T = 0.2 with 0.15 s
        // frames gives 0, 0.75, then 1.
        while (t <= T) {
            setOpacity(t / T);
            co_await nextFrame();
            t += clock().deltaTime();
        }
    }
    setOpacity(1.0f);
    co_await seconds(m_BlinkTime);
    if (T > 0.0f) {
        float t = T;
        while (t >= 0.0f) {
            setOpacity(t / T);
            co_await nextFrame();
            t -= clock().deltaTime();
        }
    }
    setOpacity(0.0f);
    sceneObject().setActive(false);
}

} // namespace hr
