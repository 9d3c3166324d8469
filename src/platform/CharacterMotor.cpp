#include "platform/CharacterMotor.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Collider.h"
#include "platform/Math.h"
#include "platform/Registry.h"

namespace hr {

GroundProbe::~GroundProbe() = default;

namespace {

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

glm::vec3 flatten(glm::vec3 v) {
    return v - kUp * glm::dot(v, kUp);
}

// Turns a horizontal vector about the vertical axis toward `dir` (unit, horizontal) by `t` of the
// angle between them, keeping its length.
glm::vec3 turnToward(glm::vec3 h, glm::vec3 dir, float t) {
    float len = glm::length(h);
    if (len < 1e-6f || t <= 0.0f) return h;
    glm::vec3 hn = h / len;
    float angle = std::atan2(glm::dot(glm::cross(hn, dir), kUp), glm::dot(hn, dir));
    return glm::angleAxis(angle * std::min(t, 1.0f), kUp) * h;
}

// The direction in the ground plane that lies straight above/below the horizontal `h`, with the
// length of `h`: running up a slope keeps the speed measured along the ground.
glm::vec3 alongGround(glm::vec3 h, glm::vec3 n) {
    float len = glm::length(h);
    if (len < 1e-6f) return glm::vec3(0.0f);
    glm::vec3 d = h / len;
    d.y = -(d.x * n.x + d.z * n.z) / n.y;
    return glm::normalize(d) * len;
}

// The inverse: a velocity in the ground plane seen as a horizontal velocity of the same speed.
glm::vec3 horizontalOf(glm::vec3 v, glm::vec3 n) {
    glm::vec3 along = math::projectOnPlane(v, n);
    glm::vec3 flat = flatten(along);
    float fl = glm::length(flat);
    return fl > 1e-6f ? flat / fl * glm::length(along) : glm::vec3(0.0f);
}

} // namespace

void CharacterMotor::onCreate() {
    if (RigidBody* rb = rigidBody()) prepareBody(*rb);
}

void CharacterMotor::prepareBody(RigidBody& rb) const {
    // The motor owns the body's motion: its own gravity, no tipping, no friction fighting the run.
    // Called every move; the setters tell physics only of a real change.
    rb.useGravity = false;
    rb.setFreezeRotation(true);
    rb.setFriction(0.0f);
}

RigidBody* CharacterMotor::rigidBody() const {
    return getComponent<RigidBody>();
}

GroundProbe* CharacterMotor::groundProbe() const {
    if (probeComponent_ && &probeComponent_->sceneObject() == &sceneObject()) return probe_;
    for (auto& c : sceneObject().components())
        if (auto* p = dynamic_cast<GroundProbe*>(c.get())) {
            probeComponent_.reset(c.get());
            probe_ = p;
            return p;
        }
    probeComponent_.reset();
    probe_ = nullptr;
    return nullptr;
}

void CharacterMotor::move(glm::vec3 desiredVelocity, float acceleration, float deceleration) {
    GroundProbe* probe = groundProbe();
    bool grounded = probe && probe->DetectGround();
    RigidBody* rb = rigidBody();
    if (!rb) return;
    prepareBody(*rb);
    float dt = clock().deltaTime();

    glm::vec3 v = rb->velocity() - platformVelocity_;
    glm::vec3 normal = kUp;
    glm::vec3 platform(0.0f);
    bool steep = false;
    if (grounded) {
        normal = probe->standingOnLedge() ? probe->surfaceNormal() : probe->groundNormal();
        if (Collider* gc = probe->groundCollider())
            if (RigidBody* gb = gc->attachedRigidBody()) {
                if (gb->isKinematic())
                    platform = gb->velocity(); // Bullet's velocity of the moved kinematic body
                else
                    normal = kUp; // loose pieces tumble; their faces are no ground plane
            }
        float nl = glm::length(normal);
        normal = nl > 1e-6f ? normal / nl : kUp;
        steep = glm::dot(normal, kUp) < std::cos(slopeLimit * math::kDeg2Rad);
    }
    bool onGround = grounded && !steep;

    float vertical = glm::dot(v, kUp);
    glm::vec3 h = onGround ? horizontalOf(v, normal) : flatten(v);

    glm::vec3 desired = flatten(desiredVelocity);
    float desiredSpeed = glm::length(desired);
    if (!steep) {
        if (desiredSpeed < 1e-6f)
            h *= math::clamp01(1.0f - deceleration * dt);
        else
            h = turnToward(h, desired / desiredSpeed, std::min(1.0f, deceleration * dt));
    }
    glm::vec3 target = desiredSpeed > 1e-6f ? desired / desiredSpeed * std::min(desiredSpeed, maxMoveSpeed)
                                            : glm::vec3(0.0f);
    h = math::moveTowards(h, target, acceleration * dt);
    h = math::clampLength(h, maxMoveSpeed);

    glm::vec3 out;
    if (onGround) {
        out = alongGround(h, normal) - normal * (gravity * dt) + platform;
    } else {
        // Airborne, or sliding off a slope too steep to stand on: plain gravity, and the body's
        // lack of friction lets it slide down.
        float vy = std::clamp(vertical - gravity * dt, -maxFallSpeed, maxRiseSpeed);
        out = h + kUp * vy;
    }
    platformVelocity_ = platform;
    rb->setVelocity(out);
}

void CharacterMotor::rotate(glm::vec3 direction, float angularSpeed) {
    glm::vec3 d = flatten(direction);
    if (glm::dot(d, d) < 0.0001f) return;
    float t = angularSpeed * math::kPi / 90.0f * clock().deltaTime();
    RigidBody* rb = rigidBody();
    glm::quat current = rb ? rb->rotation() : transform().rotation();
    glm::quat q = math::slerp(current, math::lookRotation(d), t);
    if (rb)
        rb->setRotation(q);
    else
        transform().setRotation(q);
}

void CharacterMotor::addForce(glm::vec3 force, ForceMode mode) {
    if (RigidBody* rb = rigidBody()) rb->addForce(force, mode);
}

void CharacterMotor::verticalImpulse(float speed) {
    RigidBody* rb = rigidBody();
    if (!rb) return;
    glm::vec3 v = rb->velocity();
    v.y = speed;
    rb->setVelocity(v);
}

bool CharacterMotor::isGrounded() const {
    GroundProbe* p = groundProbe();
    return p && p->isGrounded();
}

bool CharacterMotor::detectGround() const {
    GroundProbe* p = groundProbe();
    return p && p->detectGround();
}

void CharacterMotor::setDetectGround(bool on) {
    if (GroundProbe* p = groundProbe()) p->setDetectGround(on);
}

glm::vec3 CharacterMotor::velocity() const {
    RigidBody* rb = rigidBody();
    return rb ? rb->velocity() : glm::vec3(0.0f);
}

void CharacterMotor::setVelocity(glm::vec3 v) {
    if (RigidBody* rb = rigidBody()) rb->setVelocity(v);
}

float CharacterMotor::forwardSpeed() const {
    return glm::dot(velocity(), transform().forward());
}

void CharacterMotor::reflect(TypeBuilder<CharacterMotor>& t) {
    t.field("maxMoveSpeed", &CharacterMotor::maxMoveSpeed)
        .field("gravity", &CharacterMotor::gravity)
        .field("slopeLimit", &CharacterMotor::slopeLimit)
        .field("maxRiseSpeed", &CharacterMotor::maxRiseSpeed)
        .field("maxFallSpeed", &CharacterMotor::maxFallSpeed);
}

} // namespace hr
