#pragma once
// A small world-space bar with a name that follows a target, stays parallel to the screen and keeps
// the same size on screen at any distance from the camera.
#include <string>

#include "platform/Image.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace hr {

class HealthSlider : public Component {
public:
    Ref<Image> slider;  // the bar's fill
    Ref<Text> nameText; // the name above it

    void onCreate() override;
    void onFrame() override;

    // Follows `t` at `f` + 0.2 above it, under the name `s`.
    void SetFirstValue(Transform* t, float f, const std::string& s);
    void SetSliderValue(float f);
    void ChangeName(std::string s);

    Transform* target() const { return target_.get(); }
    glm::vec3 offset() const { return offset_; }

    static void reflect(TypeBuilder<HealthSlider>& t) {
        t.field("slider", &HealthSlider::slider)
            .field("nameText", &HealthSlider::nameText)
            .method("SetSliderValue", &HealthSlider::SetSliderValue)
            .method("ChangeName", &HealthSlider::ChangeName);
    }

private:
    Ref<Transform> target_;
    glm::vec3 offset_{0.0f};
    Ref<Transform> cam_;
    glm::vec3 s_{0.2f, 0.2f, 0.2f}; // scale per unit of distance to the camera
};

} // namespace hr
