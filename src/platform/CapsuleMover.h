#pragma once
// An upright capsule moved by displacements: it sweeps through the world, stops short of what it
// meets and slides along it. Triggers do not stop it (it still enters them like any moving
// collider), and rigid bodies do not push it. For the simpler horse controllers.
#include <glm/glm.hpp>

#include "platform/Collider.h"

namespace hr {

class CapsuleMover : public Collider {
public:
    enum Flags : int { None = 0, Sides = 1, Above = 2, Below = 4 };

    // Tunable. `center` (inherited) is the capsule's centre in the object's local space.
    float radius() const { return radius_; }
    void setRadius(float r) { change(radius_, r); }
    float height() const { return height_; } // end to end, caps included; always upright along world Y
    void setHeight(float h) { change(height_, h); }
    float skinWidth = 0.02f;  // gap kept to surfaces so the next sweep does not start touching
    float slopeLimit = 45.0f; // degrees; a flatter surface under the capsule counts as ground

    CapsuleMover() { center_ = glm::vec3(0.0f, 1.0f, 0.0f); }

    // Moves by `displacement` (world units), colliding and sliding; returns Flags of what it touched.
    int move(glm::vec3 displacement);
    bool isGrounded() const { return grounded_; }
    int collisionFlags() const { return flags_; }
    // The displacement actually made by the last move, per second of that tick.
    glm::vec3 velocity() const { return velocity_; }

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    bool movesItself() const override { return true; }

    static void reflect(TypeBuilder<CapsuleMover>& t);

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    bool grounded_ = false;
    int flags_ = None;
    glm::vec3 velocity_{0.0f};
};

} // namespace hr
