#include "effects/HealthSlider.h"

#include "platform/Camera.h"
#include "platform/Math.h"

namespace hr {

void HealthSlider::onCreate() {
    Camera* main = Camera::main(scene());
    cam_.reset(main ? &main->transform() : nullptr);
}

// A bar without a target stays where it is; it still faces and scales with the camera.
void HealthSlider::onFrame() {
    if (target_) transform().setPosition(target_->position() + offset_);
    if (!cam_) return;
    transform().setRotation(math::lookRotation(cam_->forward(), cam_->up()));
    float d = glm::distance(cam_->position(), transform().position());
    transform().setLocalScale(d * s_);
}

void HealthSlider::SetFirstValue(Transform* t, float f, const std::string& s) {
    target_.reset(t);
    offset_.y = f + 0.2f;
    if (nameText) nameText->text = s;
}

void HealthSlider::SetSliderValue(float f) {
    if (slider) slider->setFillAmount(f);
}

void HealthSlider::ChangeName(std::string s) {
    if (nameText) nameText->text = std::move(s);
}

} // namespace hr
