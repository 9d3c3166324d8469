/*
 * Keeps one chosen direction between frames: onGui stores the direction of a pressed button, and
 * onFrame applies it on each frame until another replaces it. onStart must run first, because it
 * finds the body and records the place to return to.
 */
#include "effects/Example.h"

#include "platform/ImmediateGui.h"
#include "platform/RigidBody.h"

namespace hr {

void Example::onStart() {
    m_Rigidbody.reset(getComponent<RigidBody>());
    m_MoveDirection = MoveDirection::None;
    m_StartPosition = transform().position();
    m_StartForce = m_Rigidbody ? m_Rigidbody->position() : m_StartPosition;
    m_UpVector = {0.0f, 1.0f, 0.0f};
    m_RightVector = {1.0f, 0.0f, 0.0f};
    m_ResetVector = {0.0f, 0.0f, 0.0f};
}

void Example::onFrame() {
    if (!m_Rigidbody) return;
    // The velocity is replaced whole, not added to, so speed does not build up and the other axes
    // are zeroed: Left gives (-5, 0, 0).
    switch (m_MoveDirection) {
    case MoveDirection::Left:
        m_Rigidbody->setVelocity(m_RightVector * -speed);
        break;
    case MoveDirection::Right:
        m_Rigidbody->setVelocity(m_RightVector * speed);
        break;
    case MoveDirection::Up:
        m_Rigidbody->setVelocity(m_UpVector * speed);
        break;
    case MoveDirection::Down:
        m_Rigidbody->setVelocity(m_UpVector * -speed);
        break;
    case MoveDirection::None:
        // Held at the start, at rest, every frame until another button is pressed.
        transform().setPosition(m_StartPosition);
        // Transform and body each get back the position read from them in onStart.
        m_Rigidbody->setPosition(m_StartForce);
        m_Rigidbody->setVelocity(m_ResetVector);
        break;
    }
}

void Example::onGui(ImmediateGui& gui) {
    struct GuiButton {
        float y;
        const char* caption;
        MoveDirection direction;
    };
    static constexpr GuiButton buttons[] = {
        {0.0f, "Reset", MoveDirection::None},         {30.0f, "Move Left", MoveDirection::Left},
        {60.0f, "Move Up", MoveDirection::Up},        {90.0f, "Move Down", MoveDirection::Down},
        {120.0f, "Move Right", MoveDirection::Right},
    };
    // Rows are 30 high and 30 apart, so the buttons touch without overlapping.
    for (const GuiButton& b : buttons)
        if (gui.button({100.0f, b.y, 150.0f, 30.0f}, b.caption)) m_MoveDirection = b.direction;
}

} // namespace hr
