#pragma once
// A steady spin of 100 degrees per second about the vertical axis; the other two angles stay as
// they were at the first frame.
#include "platform/Registry.h"

namespace hr {

class Rotate : public Component {
public:
    void onStart() override;
    void onFrame() override;

    static void reflect(TypeBuilder<Rotate>&) {}

private:
    glm::vec3 angle{0.0f};
};

} // namespace hr
