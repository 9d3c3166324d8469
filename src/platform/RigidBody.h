#pragma once
// A body that Bullet moves (dynamic) or that follows its transform and pushes others (kinematic).
// Its shape is made of the enabled colliders on its object and on children without a body of
// their own. It may be added at run time to an object whose collider was static until then.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Component.h"

namespace hr {

class PhysicsWorld;
struct PhysicsWorldOps;
template <class T> class TypeBuilder;

// Numbers as stored in scene data.
enum class ForceMode : int {
    Force = 0,          // newtons, applied over the next step: dv = F / m * dt
    Impulse = 1,        // newton-seconds, at once: dv = J / m
    VelocityChange = 2, // at once, mass ignored: dv = v
    Acceleration = 5,   // over the next step, mass ignored: dv = a * dt
};

class RigidBody : public Component {
public:
    // Tunable. Changes made at run time are picked up before the next physics step. These three
    // are read before every step of a dynamic body; the fields behind setters below make Bullet
    // rebuild the body, and physics looks at them only when a setter says they changed.
    float drag = 0.0f; // per second; applied as v *= 1 / (1 + drag * dt) before each step
    float angularDrag = 0.05f;
    bool useGravity = true;

    RigidBody() = default;
    ~RigidBody() override;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    glm::vec3 angularVelocity() const; // radians per second
    void setAngularVelocity(glm::vec3 w);
    void addForce(glm::vec3 force, ForceMode mode = ForceMode::Force);

    // Pose of the body: its object's world pose. Setting it moves the object at once and the
    // body at its next step (a kinematic body travels there and pushes what it meets; a dynamic
    // one is placed there and keeps its velocity). Writing the transform does the same.
    glm::vec3 position() const;
    glm::quat rotation() const;
    void setPosition(glm::vec3 p);
    void setRotation(glm::quat q);
    void moveRotation(glm::quat q) { setRotation(q); }

    float mass() const { return mass_; }
    void setMass(float m);
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool k);
    // Contacts never turn the body (horses must not tip over).
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool f);
    float friction() const { return friction_; }
    void setFriction(float f);
    float bounciness() const { return bounciness_; }
    void setBounciness(float b);
    void setUseGravity(bool g) { useGravity = g; }
    void setDrag(float d) { drag = d; }
    bool isSleeping() const;
    void wakeUp();

    uint32_t physicsId() const { return id_; }
    // Enabled on an active object, so part of the scene's physics.
    bool inWorld() const { return world_ != nullptr; }

    static void reflect(TypeBuilder<RigidBody>& t);

    // The body's fields or its object's layer changed: looked at again before the next step.
    void fieldsChanged();

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldOps;
    template <class T> void assign(T& field, T value);
    float mass_ = 1.0f;
    bool isKinematic_ = false;
    bool freezeRotation_ = false;
    float friction_ = 0.5f;
    float bounciness_ = 0.0f;
    PhysicsWorld* world_ = nullptr;
    void* handle_ = nullptr; // the world's record while the Bullet body exists
    uint32_t id_ = 0;
    // Held while there is no Bullet body yet (added this frame) and carried across rebuilds.
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
    glm::vec3 pendingForce_{0.0f};
};

} // namespace hr
