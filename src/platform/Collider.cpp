/*
 * Turns collider fields into Bullet shapes and keeps the physics world informed about them.
 * Enabling a collider adds it to the scene's world; disabling, destroying or destructing it
 * removes it if it still has a world, and field changes are reported only while it has one. Each
 * collider type builds its shape from its fields and the scale passed in, and describes those
 * fields in a key. Mesh data is checked when the collider is created or given a new mesh, and bad
 * data is reported and emptied, so the shape built from it is an empty one.
 */
#include "platform/Collider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletCollisionCommon.h>

#include "platform/Engine.h"
#include "platform/PhysicsWorld.h"
#include "platform/Registry.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"

namespace hr {

namespace {

float absMax(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}

// A triangle mesh shape that owns the arrays Bullet reads from. The holder base is built first,
// so the arrays exist before the shape is constructed over them.
struct MeshArrays {
    std::vector<btScalar> verts;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    // The scale is multiplied into the vertices here, so a different scale needs a new set of
    // arrays.
    MeshArrays(const std::vector<glm::vec3>& v, const std::vector<int>& tris, glm::vec3 scale) {
        verts.reserve(v.size() * 3);
        for (const glm::vec3& p : v) {
            verts.push_back(p.x * scale.x);
            verts.push_back(p.y * scale.y);
            verts.push_back(p.z * scale.z);
        }
        indices = tris;
        // Bullet keeps pointers into both vectors rather than copying them, so neither may be
        // resized once this is built. The strides are in bytes: three indices per triangle, three
        // scalars per vertex.
        array = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices.size() / 3), indices.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(v.size()), verts.data(), static_cast<int>(3 * sizeof(btScalar)));
    }
};

// Also keeps the edge information that stops bodies sliding over the track from bumping on the
// seams between its triangles.
struct OwnedMeshShape : MeshArrays, btBvhTriangleMeshShape {
    btTriangleInfoMap edges;
    // Base order matters: MeshArrays is built before the Bullet shape that reads it and destroyed
    // after it.
    OwnedMeshShape(const std::vector<glm::vec3>& v, const std::vector<int>& tris, glm::vec3 scale)
        : MeshArrays(v, tris, scale), btBvhTriangleMeshShape(array.get(), true, true) {
        // Needs the finished shape, since it walks the triangles to find their shared edges. The
        // shape then points at the map, which is why the two live in one object.
        btGenerateInternalEdgeInfo(this, &edges);
    }
};

} // namespace

// ---- Collider ---------------------------------------------------------------------------------

// Fields set through the registry after the collider joined a world are reported like a setter's.
template <class T> void Collider::reflectCommon(TypeBuilder<T>& t) {
    t.field("isTrigger", &Collider::isTrigger_, &Collider::fieldsChanged)
        .field("center", &Collider::center_, &Collider::fieldsChanged)
        .field("contactLayers", &Collider::contactLayers_, &Collider::fieldsChanged);
}

// Covers a collider that goes away while still in a world, which would otherwise keep a dangling
// reference to it.
Collider::~Collider() {
    if (world_) world_->removeCollider(*this);
}

void Collider::onEnable() {
    scene().system<PhysicsWorld>().addCollider(*this);
}

void Collider::onDisable() {
    if (world_) world_->removeCollider(*this);
}

void Collider::onDestroy() {
    if (world_) world_->removeCollider(*this);
}

// Before the collider joins a world there is nobody to tell; the shape is built from whatever the
// fields hold by then.
void Collider::fieldsChanged() {
    if (world_) world_->colliderChanged(*this);
}

// Searches from this object up through its parents and returns the nearest body that is in the
// world. A body that is not in the world is passed over, so one further up can still be found;
// null means there is none.
RigidBody* Collider::attachedRigidBody() const {
    for (const Transform* t = &transform(); t; t = t->parent()) {
        RigidBody* rb = t->sceneObject().getComponent<RigidBody>();
        if (rb && rb->inWorld()) return rb;
    }
    return nullptr;
}

// ---- primitives -------------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> BoxCollider::makeShape(glm::vec3 scale) const {
    // The absolute value lets a mirrored (negative) scale give a valid box, and the floor below
    // keeps a flat side from reaching zero thickness.
    glm::vec3 half = glm::abs(size_ * scale) * 0.5f;
    half = glm::max(half, glm::vec3(0.001f));
    auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    // Bullet keeps the margin inside the box; thin hurdle boards need a thinner one.
    float minHalf = std::min({half.x, half.y, half.z});
    // A board 0.05 thick has a half extent of 0.025 and gets a margin of 0.0125; from a half
    // extent of 0.08 upward the full 0.04 applies.
    shape->setMargin(std::min(0.04f, minHalf * 0.5f));
    return shape;
}

// The leading number differs for each collider type, so a box and a sphere with equal numbers
// cannot share a key. Scale is not part of the key.
Collider::ShapeKey BoxCollider::shapeKey() const {
    return {1, size_.x, size_.y, size_.z, 0, 0};
}

std::unique_ptr<btCollisionShape> SphereCollider::makeShape(glm::vec3 scale) const {
    // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 at scale (1, -3, 2)
    // becomes 1.5.
    float s = std::max(absMax(scale.x, scale.y), std::fabs(scale.z));
    return std::make_unique<btSphereShape>(std::max(0.001f, radius_ * s));
}

Collider::ShapeKey SphereCollider::shapeKey() const {
    return {2, radius_, 0, 0, 0, 0};
}

std::unique_ptr<btCollisionShape> CapsuleCollider::makeShape(glm::vec3 scale) const {
    // 0, 1 and 2 stand for the X, Y and Z axis; other values are clamped because the number
    // indexes the scale below.
    int axis = std::clamp(direction_, 0, 2);
    float along = std::fabs(scale[axis]);
    float across = absMax(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    float r = std::max(0.001f, radius_ * across);
    // The height includes both caps, while Bullet takes only the part between them. Radius 0.5 and
    // height 2 along Y at scale (1, 3, 2) give a radius of 1 and a cylinder of 6 - 2 = 4. A height
    // shorter than the caps leaves a plain sphere.
    float cylinder = std::max(0.0f, height_ * along - 2.0f * r);
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
    return std::make_unique<btCapsuleShape>(r, cylinder);
}

Collider::ShapeKey CapsuleCollider::shapeKey() const {
    return {3, radius_, height_, static_cast<float>(direction_), 0, 0};
}

// ---- mesh -------------------------------------------------------------------------------------

void MeshCollider::onCreate() {
    // Arrays filled in before creation have not been through setMesh, so they are checked here.
    if (!validate()) {
        vertices.clear();
        triangles.clear();
    }
    ++version_;
}

void MeshCollider::setMesh(std::vector<glm::vec3> verts, std::vector<int> tris) {
    vertices = std::move(verts);
    triangles = std::move(tris);
    // Both arrays are emptied together, so no index is left pointing at a missing vertex.
    if (!validate()) {
        vertices.clear();
        triangles.clear();
    }
    meshChanged();
}

// Stops at the first mistake and reports it with the object's name and the offending element. An
// empty mesh passes.
bool MeshCollider::validate() {
    std::string where = "MeshCollider on '" + sceneObject().name() + "'";
    if (triangles.size() % 3 != 0) {
        reportContentError(where + ": triangles holds " + std::to_string(triangles.size()) +
                           " indices, not a multiple of 3");
        return false;
    }
    for (size_t i = 0; i < triangles.size(); ++i) {
        int v = triangles[i];
        // With 4 vertices the valid indices are 0 to 3. Bullet would read past the vertex array on
        // a larger one.
        if (v < 0 || static_cast<size_t>(v) >= vertices.size()) {
            reportContentError(where + ": triangles[" + std::to_string(i) + "] = " + std::to_string(v) +
                               " is outside the " + std::to_string(vertices.size()) + " vertices");
            return false;
        }
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
        const glm::vec3& p = vertices[i];
        // A NaN or infinite coordinate would spoil the bounds Bullet builds its triangle tree
        // from.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            reportContentError(where + ": vertices[" + std::to_string(i) + "] is not a finite number");
            return false;
        }
    }
    return true;
}

std::unique_ptr<btCollisionShape> MeshCollider::makeShape(glm::vec3 scale) const {
    // The collider still gets a shape object when there is no mesh, but one that touches nothing.
    if (triangles.empty()) return std::make_unique<btEmptyShape>();
    auto shape = std::make_unique<OwnedMeshShape>(vertices, triangles, scale);
    return shape;
}

// The key holds the version and the array sizes instead of the contents, so an edit that keeps
// both counts shows only through the version.
Collider::ShapeKey MeshCollider::shapeKey() const {
    return {4,
            static_cast<float>(version_),
            static_cast<float>(vertices.size()),
            static_cast<float>(triangles.size()),
            0,
            0};
}

// ---- reflection -------------------------------------------------------------------------------

void BoxCollider::reflect(TypeBuilder<BoxCollider>& t) {
    reflectCommon(t);
    t.field("size", &BoxCollider::size_, &Collider::fieldsChanged);
}

void SphereCollider::reflect(TypeBuilder<SphereCollider>& t) {
    reflectCommon(t);
    t.field("radius", &SphereCollider::radius_, &Collider::fieldsChanged);
}

void CapsuleCollider::reflect(TypeBuilder<CapsuleCollider>& t) {
    reflectCommon(t);
    t.field("radius", &CapsuleCollider::radius_, &Collider::fieldsChanged)
        .field("height", &CapsuleCollider::height_, &Collider::fieldsChanged)
        .field("direction", &CapsuleCollider::direction_, &Collider::fieldsChanged);
}

void MeshCollider::reflect(TypeBuilder<MeshCollider>& t) {
    reflectCommon(t);
    // These report through meshChanged, not fieldsChanged as the primitives' fields do, because
    // the mesh key depends on more than plain field values.
    t.field("vertices", &MeshCollider::vertices, &MeshCollider::meshChanged)
        .field("triangles", &MeshCollider::triangles, &MeshCollider::meshChanged);
}

} // namespace hr
