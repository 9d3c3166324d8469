#pragma once
// Shapes that take part in physics. A collider with a RigidBody on its own object or on a parent
// moves with that body; any other collider is static and follows its transform when code moves it.
// Physics reads a static collider's fields when it is enabled and when its transform changes, not
// every step: code that changes them later (size, radius, centre, isTrigger) calls fieldsChanged()
// or uses a setter that does (setIsTrigger, MeshCollider::meshChanged, SceneObject::setLayer).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/Component.h"

class btCollisionShape;

namespace hr {

class PhysicsWorld;
struct PhysicsWorldOps;
class RigidBody;
template <class T> class TypeBuilder;

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f}; // points from the other collider toward the receiver
    float separation = 0.0f;            // negative while penetrating
};

// What a collision-enter hook receives: everything is about the other side of the contact.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    RigidBody* rigidbody = nullptr; // its body, null for a static collider
    SceneObject* object = nullptr;  // the other collider's object
    Transform* transform = nullptr;
    glm::vec3 relativeVelocity{0.0f}; // other's velocity minus the receiver's
    std::vector<ContactPoint> contacts;
};

class Collider : public Component {
public:
    bool isTrigger = false; // may be changed at run time; applied before the next physics step
    glm::vec3 center{0.0f}; // in the object's local space

    Collider() = default;
    ~Collider() override;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void setIsTrigger(bool t) {
        isTrigger = t;
        fieldsChanged();
    }
    void fieldsChanged();
    bool getIsTrigger() const { return isTrigger; }

    // The nearest RigidBody on this object or a parent (null: this collider is static).
    RigidBody* attachedRigidBody() const;
    // Stable per-world id, given at first registration (0 before). Used to order events.
    uint32_t physicsId() const { return id_; }

    // ---- used by PhysicsWorld ----
    // A Bullet shape for this collider at the given world scale, centre not applied.
    virtual std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const = 0;
    // Changes to anything that needs the shape rebuilt show up as a different key.
    using ShapeKey = std::array<float, 6>;
    virtual ShapeKey shapeKey() const = 0;
    // True for colliders that move themselves (CapsuleMover): treated like a kinematic body.
    virtual bool movesItself() const { return false; }

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldOps;
    PhysicsWorld* world_ = nullptr;
    void* handle_ = nullptr; // the world's record while registered
    uint32_t id_ = 0;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<SphereCollider>& t);
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f; // end to end, caps included
    int direction = 1;   // axis: 0 x, 1 y, 2 z

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<CapsuleCollider>& t);
};

// Static triangle soup for track geometry. Scene data gives `vertices` and `triangles` (three
// vertex indices per triangle); the level generator may fill them through setMesh.
class MeshCollider : public Collider {
public:
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;

    void onCreate() override;
    // Replaces the triangles; bad indices are reported in the log and the mesh is left empty.
    void setMesh(std::vector<glm::vec3> verts, std::vector<int> tris);
    // Call after editing `vertices` / `triangles` in place.
    void meshChanged() {
        ++version_;
        fieldsChanged();
    }

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<MeshCollider>& t);

private:
    bool validate();
    uint32_t version_ = 0;
};

} // namespace hr
