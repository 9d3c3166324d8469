#pragma once
// The world's own records of colliders and bodies, the Bullet objects they own, and the stages
// of a step; shared by the files of PhysicsWorld only.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>

#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/LibraryProbe.h"
#include "platform/PhysicsWorld.h"
#include "platform/RigidBody.h"
#include "platform/TriangleGrid.h"

namespace hr {

inline btVector3 toBt(glm::vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion toBt(glm::quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform toBt(glm::vec3 p, glm::quat q) {
    return btTransform(toBt(q), toBt(p));
}

// Seams between the track's triangles would otherwise give contacts with tilted normals.
inline bool adjustMeshEdgeContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0,
                                  int index0, const btCollisionObjectWrapper* w1, int partId1, int index1) {
    auto isMeshTriangle = [](const btCollisionObjectWrapper* w) {
        return w->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
               w->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
    };
    if (isMeshTriangle(w1))
        btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1, BT_TRIANGLE_CONVEX_DOUBLE_SIDED);
    else if (isMeshTriangle(w0))
        btAdjustInternalEdgeContacts(cp, w0, w1, partId0, index0, BT_TRIANGLE_CONVEX_DOUBLE_SIDED);
    return false;
}

inline bool samePose(glm::vec3 a, glm::quat qa, glm::vec3 b, glm::quat qb) {
    return a == b && qa.x == qb.x && qa.y == qb.y && qa.z == qb.z && qa.w == qb.w;
}

// ---- records ------------------------------------------------------------------------------------

struct ColliderRec;
struct BodyRec;

// One hit of a sweep, ours or Bullet's, before the nearest acceptable one is chosen.
struct SweepHit {
    float fraction;
    glm::vec3 point;
    glm::vec3 normal;
    const btCollisionObject* object;
    int child;
};

// Hung on every Bullet object we create (user pointer); the filters and the contact walk read it.
struct ObjInfo {
    ColliderRec* collider = nullptr; // objects of a single collider (static, follower, mover)
    BodyRec* body = nullptr;         // rigid bodies
    uint32_t bodyId = 0;             // the body this object moves with, 0 for none
    int layer = 0;
    // The layers its colliders meet (Collider::contactLayers). Left to the near callback, not
    // to the broadphase: the pairs stay as they were, so Bullet's lists keep their order.
    uint32_t contactLayers = 0xFFFFFFFFu;
    bool trigger = false;
    bool isStatic = false;
    bool dynamic = false;
    bool ownSweep = false; // a static mesh whose sphere casts we answer ourselves (TriangleGrid)
};

// Bit for bit: a NaN equals itself, and -0 differs from 0.
inline bool sameBits(glm::vec3 a, glm::vec3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

struct ColliderSig {
    Collider::ShapeKey shape{};
    glm::vec3 scale{0.0f};
    glm::vec3 center{0.0f};
    int layer = -1;
    bool trigger = false;
    uint32_t contactLayers = 0xFFFFFFFFu;
    // Compared for every collider every step: bit for bit, which is cheaper than float equality
    // and lets a NaN field compare equal to itself instead of rebuilding the shape each step.
    bool operator==(const ColliderSig& o) const {
        return std::memcmp(shape.data(), o.shape.data(), sizeof(float) * shape.size()) == 0 &&
               sameBits(scale, o.scale) && sameBits(center, o.center) && layer == o.layer &&
               trigger == o.trigger && contactLayers == o.contactLayers;
    }
};

// A record on a transform's watch chain: a collider and a body on one object share the chain.
struct WatchLink : TransformWatch {
    Transform* watched = nullptr; // the transform whose watch chain holds this record
    TransformWatch* nextWatch = nullptr;

protected:
    ~WatchLink() = default;
};

// A collider as the world knows it. It watches its transform: a collider is looked at again only
// when its transform changes or its fields are reported changed (Collider setters,
// fieldsChanged), never by polling every step.
struct ColliderRec final : WatchLink {
    Collider* c = nullptr; // null once unregistered
    PhysicsWorld::Impl* world = nullptr;
    bool pending = false;   // queued for a look at the next sync
    bool liveMoved = false; // a live collider queued because its transform moved
    void transformChanged() override;
    uint32_t id = 0;
    bool dead = false;
    bool dirty = true;
    bool mover = false;
    BodyRec* owner = nullptr; // body that carries this collider
    ColliderSig sig;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object; // own object: static, trigger following a body, mover
    ObjInfo info;
    glm::vec3 lastPos{0.0f};
    glm::quat lastRot{1, 0, 0, 0};
    // Transform versions last looked at: most colliders never move, and these let a step skip them.
    uint64_t poseVersion = 0;
    uint64_t sigVersion = 0;
    bool live() const { return owner || mover; } // moves with a body, or by itself
    uint64_t ownerEpoch = 0;
    uint64_t ownerHierarchy = 0; // the transform's hierarchy version when the owner was looked up
    // A static mesh's triangles in world space for sphere casts; made at the first cast after the
    // object was built or moved.
    std::unique_ptr<TriangleGrid> grid;
    bool trigger() const { return sig.trigger && !mover; }
    bool isPart() const { return owner && !trigger() && !mover; }
};

struct BodySig {
    bool kinematic = false;
    float mass = 1.0f;
    bool freeze = false;
    int layer = -1;
    float friction = 0.5f;
    float bounciness = 0.0f;
    bool operator==(const BodySig&) const = default;
};

// A body as the world knows it. It watches its object's transform, so a step places only the
// bodies that moved (most are hurdle pieces that never do), not every body.
struct BodyRec final : WatchLink {
    RigidBody* rb = nullptr; // null once unregistered
    PhysicsWorld::Impl* world = nullptr;
    uint64_t order = 0;   // registration order, which the bodies list keeps
    bool moved = false;   // queued in movedBodies
    bool changed = false; // queued in changedBodies
    void transformChanged() override;
    uint32_t id = 0;
    bool dead = false;
    bool dirty = true;
    BodySig sig;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<ColliderRec*> parts;
    btTransform offset = btTransform::getIdentity(); // body frame within the object's frame
    glm::vec3 writtenPos{0.0f};
    glm::quat writtenRot{1, 0, 0, 0};
    uint64_t writtenVersion = 0;
    // What a collision reports: the velocity going into the contact. A kinematic body keeps it in
    // its slot of the world's kinematicSlots instead (kinematicSlot).
    glm::vec3 preStepVelocity{0.0f};
    int kinematicSlot = -1;
    ObjInfo info;
};

// A kinematic body's velocity before the step, read for every kinematic body every step: a plain
// array of them, so a step does not visit each body's record for it.
struct KinematicSlot {
    btRigidBody* body = nullptr;
    glm::vec3 preStepVelocity{0.0f};
};

struct Pair {
    uint64_t key = 0;
    bool trigger = false;
    ColliderRec* a = nullptr; // lower id
    ColliderRec* b = nullptr;
};

// Neighbouring points of one manifold that belong to the same collider pair.
struct ContactRun {
    uint64_t key = 0;
    ColliderRec* a = nullptr; // lower id
    ColliderRec* b = nullptr;
    bool trigger = false;
    bool aIsBody0 = false;
    const btPersistentManifold* manifold = nullptr;
    int first = 0; // the run's points are first .. first + count - 1 of the manifold
    int count = 0;
    uint32_t sequence = 0; // order of discovery, which breaks ties between runs of one pair
};

inline uint64_t pairKey(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
}

// Pairs Bullet should even look at: the layer matrix, never two static objects, never a body with
// its own triggers, and solid pairs only when one side is dynamic (kinematic or static solids
// against each other produce no contact hooks and no response).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        auto* i0 = static_cast<const ObjInfo*>(o0->getUserPointer());
        auto* i1 = static_cast<const ObjInfo*>(o1->getUserPointer());
        if (!i0 || !i1) return true;
        if (i0->isStatic && i1->isStatic) return false;
        if (i0->bodyId != 0 && i0->bodyId == i1->bodyId) return false;
        if (!i0->trigger && !i1->trigger && !i0->dynamic && !i1->dynamic) return false;
        return true;
    }
};

// Works out a pair's contacts only when the sides meet each other's layers (contactLayers) and some
// component could hear of them: a trigger pair (all the filter lets through besides pairs with a
// dynamic body) whose sides have no trigger hook, such as a hurdle's trigger box around its own
// posts, is worked out once, when it appears, so that its collision algorithm and manifold are
// made when they always were and Bullet's lists keep their order; after that it gets no points.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

// Casts: solid objects on the mask's layers, minus the caster's own object.
struct QueryFilter {
    int mask = -1;
    const SceneObject* self = nullptr;
    bool skipOwnSweeps = false; // the static meshes answered by our own sphere sweep
    bool accept(const btCollisionObject* o) const;
};

struct PhysicsWorld::Impl {
    PairFilter filter; // outlives the broadphase that points at it
    // Bullet's default pools (4096 manifolds and as many collision algorithms, 4.4 MB written when
    // the world is made, a quarter of a headless race's memory) dwarf a race's contacts: the
    // largest level holds 89 manifolds at most, 64 rivals 96. Past these sizes a pool hands out
    // heap memory instead.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Engine* engine = nullptr; // for the benchmark's library probe
    LibraryProbe* probe() const { return engine->libraryProbe(); }

    std::vector<std::unique_ptr<ColliderRec>> colliders; // registration order
    // Colliders that move with a body or by themselves and have an object of their own: their
    // poses are synced every step.
    std::vector<ColliderRec*> live;
    // Colliders are looked at when queued in `pending` (registered, changed by a setter,
    // unregistered, and static ones moved) or, live ones, in `liveMoved` when their transform
    // moved: only their scale and their owner can have changed then.
    std::vector<ColliderRec*> pending;
    std::vector<ColliderRec*> liveMoved;
    std::vector<ColliderRec*> movedStatics; // pending statics whose pose the next syncPoses reads
    bool checkAll = true;                   // every collider again: layers, bodies came or went
    bool rebuild = false;                   // something is dirty
    std::vector<std::unique_ptr<BodyRec>> bodies;
    // Bodies whose transform moved since their pose was last written (in the order they moved;
    // syncPoses places the dynamic ones in the bodies' order), the dynamic ones, which alone are
    // written back after a step, and the kinematic ones; the last two in the bodies' order, made
    // again with every rebuild.
    std::vector<BodyRec*> movedBodies;
    std::vector<BodyRec*> movedDynamic; // scratch of syncPoses
    std::vector<BodyRec*> dynamicBodies;
    std::vector<KinematicSlot> kinematicSlots;
    std::vector<BodyRec*> changedBodies; // told by RigidBody::fieldsChanged, looked at in the step
    uint64_t nextBodyOrder = 1;
    std::vector<Pair> pairs; // sorted by key
    // Scratch of the contact walk, kept between steps so that a step allocates nothing.
    std::vector<ContactRun> contactRuns;
    std::vector<Pair> pairsNext;
    uint32_t nextId = 1;
    uint64_t bodyEpoch = 1; // bumped whenever a body comes or goes: colliders look for their owner again
    bool structureDirty = true;
    bool posesStale = true;
    std::vector<uint32_t> warnedConcave;
    // Static meshes answered by our own sphere sweep, in registration order, and the layers of
    // everything else solid (Bullet's sweep is asked only when the cast's mask meets these).
    std::vector<ColliderRec*> sweepMeshes;
    uint32_t otherSolidLayers = 0;
    // Layers of the bodies and of the solid colliders with objects of their own that move: a query
    // on none of them moves none of them.
    uint32_t movingSolidLayers = 0;
    std::vector<SphereSweepHit> sweepScratch;
    std::vector<SweepHit> sweepHits; // every hit of the cast being made

    Impl() {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        dispatcher.setNearCallback(nearCallback);
        world.setForceUpdateAllAabbs(false);
        gContactAddedCallback = adjustMeshEdgeContact;
    }
};

inline void queue(PhysicsWorld::Impl& m, ColliderRec& r) {
    if (r.pending) return;
    r.pending = true;
    m.pending.push_back(&r);
}

// Hangs the record on its transform (front of the chain) / takes it off again.
inline void watch(WatchLink& r, Transform& t) {
    r.watched = &t;
    r.nextWatch = t.watch();
    t.setWatch(&r);
}

inline void unwatch(WatchLink& r) {
    Transform* t = r.watched;
    if (!t) return;
    if (t->watch() == &r) {
        t->setWatch(r.nextWatch);
    } else {
        for (auto* w = static_cast<WatchLink*>(t->watch()); w; w = static_cast<WatchLink*>(w->nextWatch))
            if (w->nextWatch == &r) {
                w->nextWatch = r.nextWatch;
                break;
            }
    }
    r.watched = nullptr;
    r.nextWatch = nullptr;
}

// The collider a contact or a hit on `o` belongs to; `index` is the child of a compound body.
inline ColliderRec* colliderAt(const btCollisionObject* o, int index) {
    auto* info = static_cast<const ObjInfo*>(o->getUserPointer());
    if (!info) return nullptr;
    if (info->collider) return info->collider;
    if (info->body) {
        auto& parts = info->body->parts;
        if (parts.empty()) return nullptr;
        if (info->body->compound && index >= 0 && static_cast<size_t>(index) < parts.size())
            return parts[index];
        return parts[0];
    }
    return nullptr;
}

// ---- structure sync -----------------------------------------------------------------------------

struct Pose {
    glm::vec3 p;
    glm::quat q;
};

// World pose of a collider's frame: the object's pose moved by the scaled centre.
inline Pose colliderPose(const Collider& c) {
    const Transform& t = c.transform();
    glm::quat q = t.rotation();
    glm::vec3 p = t.position() + q * (c.center() * t.lossyScale());
    return {p, q};
}

inline BodySig signatureOf(const RigidBody& b) {
    BodySig s;
    s.kinematic = b.isKinematic();
    s.mass = b.mass();
    s.freeze = b.freezeRotation();
    s.layer = b.sceneObject().layer();
    s.friction = b.friction();
    s.bounciness = b.bounciness();
    return s;
}

// A contact hook to deliver after a step.
struct ContactEvent {
    enum Kind { Enter, Exit, Collide } kind;
    Ref<Collider> a, b;
    Ref<RigidBody> bodyA, bodyB;
    Collision forA, forB;
};

// The stages of a physics step, in the order fixedStep runs them, and the structure they keep.
struct PhysicsWorldOps {
    // Brings the Bullet objects in line with the components: `poll` (a step) also looks at the
    // bodies reported changed and at the colliders that move; otherwise only at what was queued
    // or marked. Every body is looked at when bodies or colliders came or went.
    static void sync(PhysicsWorld& w, bool poll);
    // Moves the Bullet objects of whatever moved in the scene since the last look. A query passes
    // the layers it can meet: then only solid objects on them are moved, and the rest wait for the
    // step (or a query that meets them), in the same order.
    static void syncPoses(PhysicsWorld& w, uint32_t layers = ~0u);
    // Drag and the gravity switch, just before the step.
    static void applyDrag(PhysicsWorld& w, float dt);
    static void stepBullet(PhysicsWorld& w, float dt);
    // Dynamic bodies write their pose back into their transforms.
    static void writeBack(PhysicsWorld& w);
    // Which collider pairs touch or overlap after the step, against the last step's pairs.
    static std::vector<ContactEvent> collectContacts(PhysicsWorld& w);
    // Calls the hooks; they may add, remove, enable or destroy anything.
    static void deliverContacts(std::vector<ContactEvent>& events);

    static void checkCollider(PhysicsWorld::Impl& m, ColliderRec& r);
    // A live collider whose transform moved: the full look only when its scale or hierarchy did.
    static void checkMovedCollider(PhysicsWorld::Impl& m, ColliderRec& r);
    static void poseCollider(PhysicsWorld::Impl& m, ColliderRec& r);
    static void destroyBody(PhysicsWorld::Impl& m, BodyRec& r);
    static void buildBody(PhysicsWorld& w, BodyRec& r);
    static void buildColliderObject(PhysicsWorld& w, ColliderRec& r);
    static BodyRec* ownerOf(const Collider& c);
    static void indexColliders(PhysicsWorld::Impl& m);
};

} // namespace hr
