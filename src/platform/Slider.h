#pragma once
// A slider whose value is held within [minValue, maxValue]; changes notify its listeners.
#include "platform/UiEvent.h"

namespace hr {

class Slider : public Component {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    bool interactable = true;
    ValueEvent onValueChanged;

    float value() const { return value_; }
    // Clamps (and rounds for whole numbers); listeners hear only real changes.
    void setValue(float v);
    // Sets the value without notifying anyone (scene set-up).
    void setValueWithoutNotify(float v);
    float normalizedValue() const;

    static void reflect(TypeBuilder<Slider>& t) {
        t.field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .field("wholeNumbers", &Slider::wholeNumbers)
            .field("interactable", &Slider::interactable)
            .field("value", &Slider::value_)
            .field("onValueChanged", &Slider::onValueChanged)
            .method("SetValue", &Slider::setValue);
    }

private:
    float clampValue(float v) const;
    float value_ = 0.0f;
};

class Button : public Component {
public:
    bool interactable = true;
    UiEvent onClick;

    // A press by the player: runs the bindings when the button is interactable and active.
    bool click();

    static void reflect(TypeBuilder<Button>& t) {
        t.field("interactable", &Button::interactable).field("onClick", &Button::onClick);
    }
};

// An on-screen button whose held state is a named virtual input ("Jump", "Run", ...).
class VirtualButton : public Component {
public:
    std::string buttonName = "Jump";

    void press();
    void release();
    bool held() const { return held_; }
    void onDisable() override;

    static void reflect(TypeBuilder<VirtualButton>& t) {
        t.field("buttonName", &VirtualButton::buttonName)
            .method("Press", &VirtualButton::press)
            .method("Release", &VirtualButton::release);
    }

private:
    bool held_ = false;
};

} // namespace hr
