#pragma once
// A developer aid: five immediate-mode buttons that push the object's rigid body left, right, up or
// down at 5 units per second, or hold it at its start at rest.
#include "platform/Registry.h"

namespace hr {

class RigidBody;

class Example : public Component {
public:
    enum class MoveDirection { Left, Up, Right, Down, None };

    void onStart() override;
    void onFrame() override;
    void onGui(ImmediateGui& gui) override;

    MoveDirection direction() const { return m_MoveDirection; }

    static void reflect(TypeBuilder<Example>&) {}

private:
    static constexpr float speed = 5.0f;

    glm::vec3 m_StartPosition{0.0f};
    glm::vec3 m_StartForce{0.0f}; // the body's position at the first frame, despite the name
    Ref<RigidBody> m_Rigidbody;
    MoveDirection m_MoveDirection = MoveDirection::None;
    glm::vec3 m_ResetVector{0.0f};
    glm::vec3 m_UpVector{0.0f};
    glm::vec3 m_RightVector{0.0f};
};

} // namespace hr
