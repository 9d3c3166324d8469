/*
 * Holds slider values in range, turns clicks into events and passes on-screen buttons to the input
 * state. Both slider setters go through clampValue, but only setValue notifies.
 */
#include "platform/Slider.h"

#include <cmath>

#include "platform/Engine.h"

namespace hr {

// std::clamp needs ordered bounds, so a reversed range such as 10 to 0 is sorted first.
float Slider::clampValue(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::setValue(float v) {
    float nv = clampValue(v);
    if (nv == value_) return;
    value_ = nv;
    onValueChanged.invoke(value_);
}

void Slider::setValueWithoutNotify(float v) {
    value_ = clampValue(v);
}

// Equal bounds would divide by zero. Reversed ranges work: 7.5 between 10 and 0 gives -2.5 / -10 =
// 0.25.
float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    return math::clamp01((value_ - minValue) / (maxValue - minValue));
}

bool Button::click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    input().noteClick(*this);
    onClick.invoke();
    return true;
}

void VirtualButton::press() {
    held_ = true;
    input().setButton(buttonName, true);
}

void VirtualButton::release() {
    held_ = false;
    input().setButton(buttonName, false);
}

void VirtualButton::onDisable() {
    // A hidden button cannot stay held.
    if (held_) release();
}

} // namespace hr
