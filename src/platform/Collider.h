#pragma once
// Shapes that take part in physics. A collider with a RigidBody on its own object or on a parent
// moves with that body; any other collider is static and follows its transform when code moves it.
// Physics reads a collider's fields when it is enabled and when it is told they changed, never by
// polling: every field is written through a setter that tells it (content loading through the
// registry does too), and so do MeshCollider::meshChanged and SceneObject::setLayer.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/Layers.h"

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
    Collider() = default;
    ~Collider() override;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // May be changed at run time; applied before the next physics step or cast.
    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool t) { change(isTrigger_, t); }
    glm::vec3 center() const { return center_; } // in the object's local space
    void setCenter(glm::vec3 c) { change(center_, c); }
    // The layers this collider meets at all, within what the world's layer matrix allows: a
    // sensor that only cares about rivals is not tested against the track every step.
    LayerMask contactLayers() const { return contactLayers_; }
    void setContactLayers(LayerMask m) { change(contactLayers_, m); }
    // Tells physics to read this collider's fields again before the next step or cast.
    void fieldsChanged();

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

protected:
    // Every field is written through this, so that physics hears of it.
    template <class F> void change(F& field, const F& value) {
        field = value;
        fieldsChanged();
    }
    // The fields every collider type gives content: isTrigger, center, contactLayers.
    template <class T> static void reflectCommon(TypeBuilder<T>& t);

    bool isTrigger_ = false;
    glm::vec3 center_{0.0f};
    LayerMask contactLayers_;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldOps;
    PhysicsWorld* world_ = nullptr;
    void* handle_ = nullptr; // the world's record while registered
    uint32_t id_ = 0;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size() const { return size_; }
    void setSize(glm::vec3 s) { change(size_, s); }

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<BoxCollider>& t);

private:
    glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r) { change(radius_, r); }

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<SphereCollider>& t);

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void setRadius(float r) { change(radius_, r); }
    float height() const { return height_; } // end to end, caps included
    void setHeight(float h) { change(height_, h); }
    int direction() const { return direction_; } // axis: 0 x, 1 y, 2 z
    void setDirection(int d) { change(direction_, d); }

    std::unique_ptr<btCollisionShape> makeShape(glm::vec3 scale) const override;
    ShapeKey shapeKey() const override;
    static void reflect(TypeBuilder<CapsuleCollider>& t);

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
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
