/*
 * The slide calls funnel into SetTargetPos, which stores the target and enables the component;
 * onFrame then moves the element until it arrives.
 */
#include "effects/Tweening.h"

#include "platform/Clock.h"

namespace hr {

void Tweening::onStart() {
    rect.reset(getComponent<RectTransform>());
}

void Tweening::onFrame() {
    if (!rect) return;
    glm::vec2 p = rect->anchoredPosition;
    glm::vec2 d = targetPos - p;
    float len = glm::length(d);
    float step = speed * clock().deltaTime();
    // A 0.02 s frame gives a step of 100, so a distance of 250 takes two full steps and then lands
    // exactly. A zero length never reaches the division.
    rect->anchoredPosition = len <= step || len == 0.0f ? targetPos : p + d / len * step;
    if (glm::distance(rect->anchoredPosition, targetPos) < 0.1f) {
        if (canDisable) sceneObject().setActive(false);
        setEnabled(false);
    }
}

void Tweening::SlideTo(SceneObject* marker) {
    if (auto* r = marker ? marker->getComponent<RectTransform>() : nullptr)
        SetTargetPos(r->anchoredPosition, false);
}

void Tweening::SlideToAndHide(SceneObject* marker) {
    if (auto* r = marker ? marker->getComponent<RectTransform>() : nullptr)
        SetTargetPos(r->anchoredPosition, true);
}

void Tweening::SetTargetPos(glm::vec2 v, bool dis) {
    // The last move may have hidden the element, so it is shown again before canDisable is
    // overwritten.
    if (canDisable) sceneObject().setActive(true);
    targetPos = v;
    canDisable = dis;
    setEnabled(true);
}

} // namespace hr
