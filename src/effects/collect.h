#pragma once
// A spinning collectable: turns about its own axes and vanishes on the first contact with any
// solid collider (triggers pass over it).
#include "platform/Registry.h"

namespace hr {

class collect : public Component {
public:
    glm::vec3 anglesToRotate{0.0f}; // degrees per second about the object's own x, y and z

    void onFrame() override;
    void onTriggerEnter(Collider& other) override;

    static void reflect(TypeBuilder<collect>& t) { t.field("anglesToRotate", &collect::anglesToRotate); }
};

} // namespace hr
