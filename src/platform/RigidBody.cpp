/*
 * Forwards a body's state to the physics world while it is registered there and keeps it in the
 * component's own fields otherwise. Enabling hands the body to the scene's PhysicsWorld;
 * disabling, onDestroy() and the destructor each take it out if `world_` is still set, a pointer
 * this code reads but leaves to PhysicsWorld to write. Setters that go through assign() and
 * several reflected fields meet in fieldsChanged(), so code and scene data report an edit the same
 * way. Pose calls go straight to the transform.
 */
#include "platform/RigidBody.h"

#include <algorithm>

#include "platform/PhysicsWorld.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hr {

RigidBody::~RigidBody() {
    if (world_) world_->removeBody(*this);
}

void RigidBody::onEnable() {
    scene().system<PhysicsWorld>().addBody(*this);
}

void RigidBody::onDisable() {
    if (world_) world_->removeBody(*this);
}

void RigidBody::onDestroy() {
    if (world_) world_->removeBody(*this);
}

glm::vec3 RigidBody::velocity() const {
    return world_ ? world_->bodyVelocity(*this) : velocity_;
}

void RigidBody::setVelocity(glm::vec3 v) {
    if (world_)
        world_->setBodyVelocity(*this, v);
    else
        velocity_ = v;
}

glm::vec3 RigidBody::angularVelocity() const {
    return world_ ? world_->bodyAngularVelocity(*this) : angularVelocity_;
}

void RigidBody::setAngularVelocity(glm::vec3 w) {
    if (world_)
        world_->setBodyAngularVelocity(*this, w);
    else
        angularVelocity_ = w;
}

void RigidBody::fieldsChanged() {
    if (world_) world_->bodyChanged(*this);
}

// A setter reports only a real change: the motor sets its body's fields on every move.
template <class T> void RigidBody::assign(T& field, T value) {
    // Setting friction to 0.5 on a body that already holds 0.5 ends here, so no rebuild is asked
    // for.
    if (field == value) return;
    field = value;
    fieldsChanged();
}

void RigidBody::setMass(float m) {
    assign(mass_, m);
}

void RigidBody::setIsKinematic(bool k) {
    assign(isKinematic_, k);
}

void RigidBody::setFreezeRotation(bool f) {
    assign(freezeRotation_, f);
}

void RigidBody::setFriction(float f) {
    assign(friction_, f);
}

void RigidBody::setBounciness(float b) {
    assign(bounciness_, b);
}

void RigidBody::addForce(glm::vec3 f, ForceMode mode) {
    if (isKinematic_) return; // kinematic bodies follow their transform, forces do not move them
    // The floor keeps the impulse division finite for a mass of zero or below: an impulse of 1 on
    // mass 0 gives dv = 10,000.
    float m = std::max(mass_, 1e-4f);
    switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: {
        // An acceleration becomes the force that yields it, so both modes share one path: 3 on a
        // mass of 2 adds a force of 6.
        glm::vec3 force = mode == ForceMode::Acceleration ? f * m : f;
        if (world_)
            world_->addBodyForce(*this, force);
        else
            pendingForce_ += force;
        break;
    }
    case ForceMode::Impulse:
        // Going through velocity() and setVelocity() makes this work with or without a world; an
        // impulse of 10 on a mass of 2 adds 5.
        setVelocity(velocity() + f / m);
        break;
    case ForceMode::VelocityChange:
        setVelocity(velocity() + f);
        break;
    default:
        break; // an unknown number from content: nothing happens
    }
}

glm::vec3 RigidBody::position() const {
    return transform().position();
}

glm::quat RigidBody::rotation() const {
    return transform().rotation();
}

void RigidBody::setPosition(glm::vec3 p) {
    transform().setPosition(p);
}

void RigidBody::setRotation(glm::quat q) {
    transform().setRotation(q);
}

bool RigidBody::isSleeping() const {
    return world_ && world_->bodySleeping(*this);
}

void RigidBody::wakeUp() {
    if (world_) world_->wakeBody(*this);
}

void RigidBody::reflect(TypeBuilder<RigidBody>& t) {
    t.field("mass", &RigidBody::mass_, &RigidBody::fieldsChanged)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("isKinematic", &RigidBody::isKinematic_, &RigidBody::fieldsChanged)
        .field("freezeRotation", &RigidBody::freezeRotation_, &RigidBody::fieldsChanged)
        .field("friction", &RigidBody::friction_, &RigidBody::fieldsChanged)
        .field("bounciness", &RigidBody::bounciness_, &RigidBody::fieldsChanged);
}

} // namespace hr
