#pragma once
// Slides a UI element's anchored position to a target at a fixed speed, optionally hiding the
// element on arrival; the component switches itself off once there.
#include "platform/RectTransform.h"
#include "platform/Registry.h"

namespace hr {

class Tweening : public Component {
public:
    void onStart() override;
    void onFrame() override;

    // Starts a move to `v`; with `dis` the element is deactivated on arrival (and activated again
    // by the next move).
    void SetTargetPos(glm::vec2 v, bool dis);
    // The same for content, whose bindings pass one argument: the target is the anchored position
    // of a marker element (an empty RectTransform placed where the element should go).
    void SlideTo(SceneObject* marker);
    void SlideToAndHide(SceneObject* marker);

    glm::vec2 target() const { return targetPos; }

    static void reflect(TypeBuilder<Tweening>& t) {
        t.method("SlideTo", &Tweening::SlideTo).method("SlideToAndHide", &Tweening::SlideToAndHide);
    }

private:
    glm::vec2 targetPos{0.0f};
    float speed = 5000.0f; // UI units per second
    Ref<RectTransform> rect;
    bool canDisable = false;
};

} // namespace hr
