#pragma once
// The scene's physics: a Bullet world stepped once per fixed tick, the layer collision matrix,
// ray and sphere casts, and the contact hooks (trigger enter/exit, collision enter).
//
// Colliders and rigid bodies register themselves when enabled. Bullet objects are created,
// rebuilt and removed only between steps (before the next step or the next cast), so hooks may
// add, remove, enable, disable or destroy anything while contact hooks are being delivered.
//
// Contact hooks, after each step: exits first, then enters and collisions, each in the order of
// the colliders' stable ids:
// - a trigger pair (either side a trigger) overlaps while a contact point has distance <= 0;
//   its start gives onTriggerEnter, its end onTriggerExit, once per entry;
// - a solid pair touches on any contact; its first step gives onCollisionEnter;
// - both sides get them, on the collider's object and, when the collider sits on a child, on the
//   rigid body's object too; only active and enabled components are called.
// A collider switched off, or whose object is deactivated or destroyed, simply stops overlapping:
// no exit hook is sent (the finish line switched off in its own enter hook must not also report
// the horse leaving it); switched on again it enters afresh. Static-static pairs and solid pairs with no
// dynamic side are never made.
//
// Drag is applied before each step as v *= 1 / (1 + drag * dt): it never reverses a body and
// stays stable for any drag, where 1 - drag * dt would stop a body dead at drag >= 50.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/SceneSystem.h"

namespace hr {

class Scene;
class Collider;
class RigidBody;
class CapsuleMover;
struct PhysicsWorldOps;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    RigidBody* rigidbody() const;
};

class PhysicsWorld : public SceneSystem {
public:
    // Casts longer than this (or infinite) are cut to it: far beyond any track.
    static constexpr float kMaxCastDistance = 100000.0f;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr int kAllLayers = -1;

    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;

    // Syncs changed colliders and bodies and moved transforms into Bullet, applies drag, steps
    // once by dt, writes dynamic bodies back into their transforms, then delivers the contact
    // hooks: one stage each (PhysicsWorldOps).
    void fixedStep(float dt) override;

    glm::vec3 gravity() const { return gravity_; }
    void setGravity(glm::vec3 g);

    // Symmetric; every pair of layers collides by default. Objects already in the world are
    // re-added at the next step so the new filter applies to them too.
    void setLayerCollision(int layerA, int layerB, bool collide);
    bool layerCollision(int layerA, int layerB) const;
    int layerCollisionMask(int layer) const;

    // Both ignore triggers and colliders whose layer is not in layerMask. `dir` need not be unit
    // length. On a miss `hit` is reset (distance 0, no collider).
    bool raycast(glm::vec3 origin, glm::vec3 dir, RaycastHit& hit, float maxDistance = kInfinity,
                 int layerMask = kAllLayers);
    // A sphere that already rests on or sinks slightly into a surface at `origin` reports it at
    // distance 0 with the surface's real normal; geometry the sphere is buried in deeper than its
    // radius is not reported (as if the sweep started inside it).
    bool sphereCast(glm::vec3 origin, float radius, glm::vec3 dir, RaycastHit& hit,
                    float maxDistance = kInfinity, int layerMask = kAllLayers);

    // ---- registration, used by the components ----
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    // A collider's fields changed (shape, size, centre, trigger flag, layer): it is looked at again
    // before the next step or cast. Otherwise a collider is looked at only when its transform
    // moves (one on a body then only for its scale and its owner), never by polling.
    void colliderChanged(Collider& c);
    void addBody(RigidBody& b);
    void removeBody(RigidBody& b);
    // A body's fields (kinematic, mass, frozen rotation, friction, bounciness) or its object's
    // layer changed: it is looked at again before the next step. Bodies are never polled.
    void bodyChanged(RigidBody& b);

    // ---- for the components' run-time calls ----
    struct BodyState;
    glm::vec3 bodyVelocity(const RigidBody& b) const;
    void setBodyVelocity(RigidBody& b, glm::vec3 v);
    glm::vec3 bodyAngularVelocity(const RigidBody& b) const;
    void setBodyAngularVelocity(RigidBody& b, glm::vec3 w);
    void addBodyForce(RigidBody& b, glm::vec3 f);
    bool bodySleeping(const RigidBody& b) const;
    void wakeBody(RigidBody& b);

    // ---- for CapsuleMover ----
    // Sweeps an upright capsule (world Y axis) from `from` to `to` (centres); ignores triggers,
    // the object of `self` and layers outside the mask, and surfaces it moves away from.
    bool capsuleSweep(float radius, float height, glm::vec3 from, glm::vec3 to, int layerMask,
                      const Collider* self, RaycastHit& hit, float& fraction);
    // Sum of the pushes that move an upright capsule at `centre` out of the solid geometry it
    // overlaps (zero when free).
    glm::vec3 capsuleDepenetration(float radius, float height, glm::vec3 centre, int layerMask,
                                   const Collider* self);

    // Bullet's own step of the bodies as they stand, without the sync, drag, read-back and
    // contact hooks around it: the baseline the frame benchmark sets a whole frame against.
    void stepBulletOnly(float dt);

    // Counts for tests and reports.
    int bulletObjectCount() const;
    int trackedPairCount() const;
    uint64_t stepCount() const { return steps_; }

    struct Impl;

private:
    friend struct PhysicsWorldOps;
    Scene& scene_;
    std::unique_ptr<Impl> impl_;
    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::array<uint32_t, 32> matrix_{};
    uint64_t steps_ = 0;
};

// Convenience calls for game code that holds a scene rather than its world.
namespace Physics {
bool raycast(Scene& scene, glm::vec3 origin, glm::vec3 dir, RaycastHit& hit,
             float maxDistance = PhysicsWorld::kInfinity, int layerMask = PhysicsWorld::kAllLayers);
bool sphereCast(Scene& scene, glm::vec3 origin, float radius, glm::vec3 dir, RaycastHit& hit,
                float maxDistance = PhysicsWorld::kInfinity, int layerMask = PhysicsWorld::kAllLayers);
} // namespace Physics

} // namespace hr
