#include "platform/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>

#include "platform/CapsuleMover.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/LibraryProbe.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "platform/TriangleGrid.h"

namespace hr {

namespace {

btVector3 toBt(glm::vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
btQuaternion toBt(glm::quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
btTransform toBt(glm::vec3 p, glm::quat q) {
    return btTransform(toBt(q), toBt(p));
}

// Seams between the track's triangles would otherwise give contacts with tilted normals.
bool adjustMeshEdgeContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0, int index0,
                           const btCollisionObjectWrapper* w1, int partId1, int index1) {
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

bool samePose(glm::vec3 a, glm::quat qa, glm::vec3 b, glm::quat qb) {
    return a == b && qa.x == qb.x && qa.y == qb.y && qa.z == qb.z && qa.w == qb.w;
}

} // namespace

// ---- records ------------------------------------------------------------------------------------

struct ColliderRec;
struct BodyRec;

// Hung on every Bullet object we create (user pointer); the filters and the contact walk read it.
struct ObjInfo {
    ColliderRec* collider = nullptr; // objects of a single collider (static, follower, mover)
    BodyRec* body = nullptr;         // rigid bodies
    uint32_t bodyId = 0;             // the body this object moves with, 0 for none
    int layer = 0;
    bool trigger = false;
    bool isStatic = false;
    bool dynamic = false;
    bool ownSweep = false; // a static mesh whose sphere casts we answer ourselves (TriangleGrid)
};

struct ColliderSig {
    Collider::ShapeKey shape{};
    glm::vec3 scale{0.0f};
    glm::vec3 center{0.0f};
    int layer = -1;
    bool trigger = false;
    // Compared for every collider every step: bit for bit, which is cheaper than float equality
    // and lets a NaN field compare equal to itself instead of rebuilding the shape each step.
    bool operator==(const ColliderSig& o) const {
        return std::memcmp(shape.data(), o.shape.data(), sizeof(float) * shape.size()) == 0 &&
               std::memcmp(&scale, &o.scale, sizeof scale) == 0 &&
               std::memcmp(&center, &o.center, sizeof center) == 0 && layer == o.layer &&
               trigger == o.trigger;
    }
};

// A collider as the world knows it. It watches its transform: a static collider is looked at
// again only when its transform changes or its fields are reported changed (Collider setters,
// fieldsChanged), never by polling every step.
struct ColliderRec : TransformWatch {
    Collider* c = nullptr; // null once unregistered
    PhysicsWorld::Impl* world = nullptr;
    Transform* watched = nullptr; // the transform whose watch chain holds this record
    TransformWatch* nextWatch = nullptr;
    bool pending = false; // queued for a look at the next sync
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

struct BodyRec {
    RigidBody* rb = nullptr; // null once unregistered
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
    glm::vec3 preStepVelocity{0.0f}; // what a collision reports: the velocity going into the contact
    ObjInfo info;
};

struct Pair {
    uint64_t key = 0;
    bool trigger = false;
    ColliderRec* a = nullptr; // lower id
    ColliderRec* b = nullptr;
};

uint64_t pairKey(uint32_t a, uint32_t b) {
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

// Casts: solid objects on the mask's layers, minus the caster's own object.
struct QueryFilter {
    int mask = -1;
    const SceneObject* self = nullptr;
    bool skipOwnSweeps = false; // the static meshes answered by our own sphere sweep
    bool accept(const btCollisionObject* o) const;
};

struct PhysicsWorld::Impl {
    PairFilter filter; // outlives the broadphase that points at it
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Engine* engine = nullptr; // for the benchmark's library probe
    LibraryProbe* probe() const { return engine->libraryProbe(); }

    std::vector<std::unique_ptr<ColliderRec>> colliders; // registration order
    // Colliders that move with a body or by themselves: looked at every step. Static ones are
    // looked at when queued in `pending` (registered, moved, changed, unregistered).
    std::vector<ColliderRec*> live;
    std::vector<ColliderRec*> pending;
    std::vector<ColliderRec*> movedStatics; // pending statics whose pose the next syncPoses reads
    bool checkAll = true;                   // every collider again: layers, bodies came or went
    bool rebuild = false;                   // something is dirty
    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<Pair> pairs; // sorted by key
    uint32_t nextId = 1;
    uint64_t bodyEpoch = 1; // bumped whenever a body comes or goes: colliders look for their owner again
    bool structureDirty = true;
    bool posesStale = true;
    std::vector<uint32_t> warnedConcave;
    // Static meshes answered by our own sphere sweep, in registration order, and the layers of
    // everything else solid (Bullet's sweep is asked only when the cast's mask meets these).
    std::vector<ColliderRec*> sweepMeshes;
    uint32_t otherSolidLayers = 0;
    std::vector<SphereSweepHit> sweepScratch;

    Impl() {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        world.setForceUpdateAllAabbs(false);
        gContactAddedCallback = adjustMeshEdgeContact;
    }
};

void ColliderRec::transformChanged() {
    // Colliders that move with a body are looked at every step anyway.
    if (!pending && world && !live()) {
        pending = true;
        world->pending.push_back(this);
    }
    if (nextWatch) nextWatch->transformChanged();
}

static void queue(PhysicsWorld::Impl& m, ColliderRec& r) {
    if (r.pending) return;
    r.pending = true;
    m.pending.push_back(&r);
}

// Hangs the record on its collider's transform (front of the chain) / takes it off again.
static void watch(ColliderRec& r, Transform& t) {
    r.watched = &t;
    r.nextWatch = t.watch();
    t.setWatch(&r);
}

static void unwatch(ColliderRec& r) {
    Transform* t = r.watched;
    if (!t) return;
    if (t->watch() == &r) {
        t->setWatch(r.nextWatch);
    } else {
        for (auto* w = static_cast<ColliderRec*>(t->watch()); w; w = static_cast<ColliderRec*>(w->nextWatch))
            if (w->nextWatch == &r) {
                w->nextWatch = r.nextWatch;
                break;
            }
    }
    r.watched = nullptr;
    r.nextWatch = nullptr;
}

bool QueryFilter::accept(const btCollisionObject* o) const {
    if (!o->hasContactResponse()) return false; // triggers
    auto* info = static_cast<const ObjInfo*>(o->getUserPointer());
    if (!info) return true;
    if (!(mask & (1 << info->layer))) return false;
    if (skipOwnSweeps && info->ownSweep) return false;
    if (info->collider) {
        if (!info->collider->c) return false;
        if (self && &info->collider->c->sceneObject() == self) return false;
    } else if (info->body) {
        if (!info->body->rb) return false;
        if (self && &info->body->rb->sceneObject() == self) return false;
    }
    return true;
}

// The collider a contact or a hit on `o` belongs to; `index` is the child of a compound body.
static ColliderRec* colliderAt(const btCollisionObject* o, int index) {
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

// ---- world --------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {
    matrix_.fill(0xFFFFFFFFu);
    impl_->world.setGravity(toBt(gravity_));
    impl_->engine = &scene.engine();
}

PhysicsWorld::~PhysicsWorld() {
    Impl& m = *impl_;
    for (auto& b : m.bodies) {
        if (b->body) m.world.removeRigidBody(b->body.get());
        if (b->rb) {
            b->rb->world_ = nullptr;
            b->rb->handle_ = nullptr;
        }
    }
    for (auto& c : m.colliders) {
        if (c->object) m.world.removeCollisionObject(c->object.get());
        unwatch(*c);
        if (c->c) {
            c->c->world_ = nullptr;
            c->c->handle_ = nullptr;
        }
    }
}

void PhysicsWorld::setGravity(glm::vec3 g) {
    gravity_ = g;
    impl_->world.setGravity(toBt(g));
    for (auto& b : impl_->bodies)
        if (b->body && b->rb && b->rb->useGravity && !b->sig.kinematic) b->body->setGravity(toBt(g));
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    if (collide) {
        matrix_[a] |= 1u << b;
        matrix_[b] |= 1u << a;
    } else {
        matrix_[a] &= ~(1u << b);
        matrix_[b] &= ~(1u << a);
    }
    // The broadphase reads the filter only when a pair is made: rebuild everything.
    for (auto& c : impl_->colliders)
        c->dirty = true;
    for (auto& r : impl_->bodies)
        r->dirty = true;
    impl_->rebuild = true;
    impl_->checkAll = true;
    impl_->structureDirty = true;
}

bool PhysicsWorld::layerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (matrix_[a] >> b) & 1u;
}

int PhysicsWorld::layerCollisionMask(int layer) const {
    return layer >= 0 && layer < 32 ? static_cast<int>(matrix_[layer]) : 0;
}

int PhysicsWorld::bulletObjectCount() const {
    return impl_->world.getNumCollisionObjects();
}
int PhysicsWorld::trackedPairCount() const {
    return static_cast<int>(impl_->pairs.size());
}

// ---- registration -------------------------------------------------------------------------------

void PhysicsWorld::addCollider(Collider& c) {
    if (c.world_) return;
    auto rec = std::make_unique<ColliderRec>();
    if (c.id_ == 0) c.id_ = impl_->nextId++;
    rec->c = &c;
    rec->id = c.id_;
    rec->mover = c.movesItself();
    rec->world = impl_.get();
    c.world_ = this;
    c.handle_ = rec.get();
    watch(*rec, c.transform());
    queue(*impl_, *rec);
    impl_->colliders.push_back(std::move(rec));
    impl_->structureDirty = true;
}

void PhysicsWorld::colliderChanged(Collider& c) {
    if (auto* rec = static_cast<ColliderRec*>(c.handle_)) queue(*impl_, *rec);
}

void PhysicsWorld::removeCollider(Collider& c) {
    ColliderRec* rec = static_cast<ColliderRec*>(c.handle_);
    c.world_ = nullptr;
    c.handle_ = nullptr;
    if (!rec) return;
    unwatch(*rec);
    rec->c = nullptr;
    rec->dead = true;
    queue(*impl_, *rec);
    // Its overlaps end here without exit hooks, as when a collider is switched off in the editor.
    auto& p = impl_->pairs;
    p.erase(std::remove_if(p.begin(), p.end(), [rec](const Pair& x) { return x.a == rec || x.b == rec; }),
            p.end());
    impl_->structureDirty = true;
}

void PhysicsWorld::addBody(RigidBody& b) {
    if (b.world_) return;
    auto rec = std::make_unique<BodyRec>();
    if (b.id_ == 0) b.id_ = impl_->nextId++;
    rec->rb = &b;
    rec->id = b.id_;
    b.world_ = this;
    b.handle_ = rec.get();
    impl_->bodies.push_back(std::move(rec));
    ++impl_->bodyEpoch;
    impl_->checkAll = true;
    impl_->structureDirty = true;
}

void PhysicsWorld::removeBody(RigidBody& b) {
    auto* rec = static_cast<BodyRec*>(b.handle_);
    if (rec && rec->body) {
        b.velocity_ = toGlm(rec->body->getLinearVelocity());
        b.angularVelocity_ = toGlm(rec->body->getAngularVelocity());
    }
    b.world_ = nullptr;
    b.handle_ = nullptr;
    if (!rec) return;
    rec->rb = nullptr;
    rec->dead = true;
    ++impl_->bodyEpoch;
    impl_->checkAll = true;
    impl_->structureDirty = true;
}

// ---- body state -------------------------------------------------------------------------------

glm::vec3 PhysicsWorld::bodyVelocity(const RigidBody& b) const {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    return r && r->body ? toGlm(r->body->getLinearVelocity()) : b.velocity_;
}

void PhysicsWorld::setBodyVelocity(RigidBody& b, glm::vec3 v) {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    if (r && r->body) {
        if (v != glm::vec3(0.0f)) r->body->activate(true);
        r->body->setLinearVelocity(toBt(v));
    } else {
        b.velocity_ = v;
    }
}

glm::vec3 PhysicsWorld::bodyAngularVelocity(const RigidBody& b) const {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    return r && r->body ? toGlm(r->body->getAngularVelocity()) : b.angularVelocity_;
}

void PhysicsWorld::setBodyAngularVelocity(RigidBody& b, glm::vec3 w) {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    if (b.freezeRotation) w = glm::vec3(0.0f);
    if (r && r->body) {
        if (w != glm::vec3(0.0f)) r->body->activate(true);
        r->body->setAngularVelocity(toBt(w));
    } else {
        b.angularVelocity_ = w;
    }
}

void PhysicsWorld::addBodyForce(RigidBody& b, glm::vec3 f) {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    if (r && r->body) {
        r->body->activate(true); // a force on a sleeping body would be lost
        r->body->applyCentralForce(toBt(f));
    } else {
        b.pendingForce_ += f;
    }
}

bool PhysicsWorld::bodySleeping(const RigidBody& b) const {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    return r && r->body && r->body->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::wakeBody(RigidBody& b) {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    if (r && r->body) r->body->activate(true);
}

// ---- structure sync -----------------------------------------------------------------------------

namespace {

struct Pose {
    glm::vec3 p;
    glm::quat q;
};

// World pose of a collider's frame: the object's pose moved by the scaled centre.
Pose colliderPose(const Collider& c) {
    const Transform& t = c.transform();
    glm::quat q = t.rotation();
    glm::vec3 p = t.position() + q * (c.center * t.lossyScale());
    return {p, q};
}

BodySig signatureOf(const RigidBody& b) {
    BodySig s;
    s.kinematic = b.isKinematic;
    s.mass = b.mass;
    s.freeze = b.freezeRotation;
    s.layer = b.sceneObject().layer();
    s.friction = b.friction;
    s.bounciness = b.bounciness;
    return s;
}

} // namespace

// A contact hook to deliver after a step.
struct ContactEvent {
    enum Kind { Enter, Exit, Collide } kind;
    Ref<Collider> a, b;
    Ref<RigidBody> bodyA, bodyB;
    Collision forA, forB;
};

// The stages of a physics step, in the order fixedStep runs them, and the structure they keep.
struct PhysicsWorldOps {
    // Brings the Bullet objects in line with the components: `poll` (a step) also looks at every
    // body and at the colliders that move; otherwise only at what was queued or marked.
    static void sync(PhysicsWorld& w, bool poll);
    // Moves the Bullet objects of whatever moved in the scene since the last look.
    static void syncPoses(PhysicsWorld& w);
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
    static void poseCollider(PhysicsWorld::Impl& m, ColliderRec& r);
    static void destroyBody(PhysicsWorld::Impl& m, BodyRec& r);
    static void buildBody(PhysicsWorld& w, BodyRec& r);
    static void buildColliderObject(PhysicsWorld& w, ColliderRec& r);
    static BodyRec* ownerOf(const Collider& c);
    static void indexColliders(PhysicsWorld::Impl& m);
};

BodyRec* PhysicsWorldOps::ownerOf(const Collider& c) {
    if (c.movesItself()) return nullptr;
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        RigidBody* rb = t->sceneObject().getComponent<RigidBody>();
        if (rb && rb->handle_) return static_cast<BodyRec*>(rb->handle_);
    }
    return nullptr;
}

void PhysicsWorldOps::destroyBody(PhysicsWorld::Impl& m, BodyRec& r) {
    if (!r.body) return;
    if (r.rb) {
        // Carried into the rebuilt body.
        r.rb->velocity_ = toGlm(r.body->getLinearVelocity());
        r.rb->angularVelocity_ = toGlm(r.body->getAngularVelocity());
        r.rb->pendingForce_ += toGlm(r.body->getTotalForce());
    }
    m.world.removeRigidBody(r.body.get());
    r.body.reset();
    r.compound.reset();
    r.empty.reset();
    r.parts.clear();
}

void PhysicsWorld::stepBulletOnly(float dt) {
    impl_->world.stepSimulation(dt, 0, dt);
}

void PhysicsWorld::fixedStep(float dt) {
    PhysicsWorldOps::sync(*this, true);
    PhysicsWorldOps::syncPoses(*this);
    PhysicsWorldOps::applyDrag(*this, dt);
    PhysicsWorldOps::stepBullet(*this, dt);
    PhysicsWorldOps::writeBack(*this);
    std::vector<ContactEvent> events = PhysicsWorldOps::collectContacts(*this);
    PhysicsWorldOps::deliverContacts(events);
}

void PhysicsWorldOps::applyDrag(PhysicsWorld& w, float dt) {
    PhysicsWorld::Impl& m = *w.impl_;
    for (auto& r : m.bodies) {
        if (!r->body || !r->rb) continue;
        r->preStepVelocity = toGlm(r->body->getLinearVelocity());
        if (r->sig.kinematic) continue;
        RigidBody& rb = *r->rb;
        btRigidBody& body = *r->body;
        bool gravityOff = (body.getFlags() & BT_DISABLE_WORLD_GRAVITY) != 0;
        if (rb.useGravity == gravityOff) {
            body.setFlags(rb.useGravity ? body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                                        : body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(rb.useGravity ? toBt(w.gravity_) : btVector3(0, 0, 0));
            body.activate(true);
        }
        if (!body.isActive()) continue;
        if (rb.freezeRotation) body.setAngularVelocity(btVector3(0, 0, 0));
        if (rb.drag > 0.0f) {
            // 1 / (1 + drag dt) rather than 1 - drag dt: never reverses, stays stable for any drag.
            body.setLinearVelocity(body.getLinearVelocity() * (1.0f / (1.0f + rb.drag * dt)));
        }
        r->preStepVelocity = toGlm(body.getLinearVelocity());
        if (rb.angularDrag > 0.0f)
            body.setAngularVelocity(body.getAngularVelocity() * (1.0f / (1.0f + rb.angularDrag * dt)));
    }
}

void PhysicsWorldOps::stepBullet(PhysicsWorld& w, float dt) {
    LibraryProbeScope probe(w.scene_.engine().libraryProbe(), LibraryCall::Step);
    w.impl_->world.stepSimulation(dt, 0, dt);
    ++w.steps_;
}

void PhysicsWorldOps::writeBack(PhysicsWorld& w) {
    PhysicsWorld::Impl& m = *w.impl_;
    for (auto& r : m.bodies) {
        if (!r->body || !r->rb || r->sig.kinematic || !r->body->isActive()) continue;
        btTransform t = r->body->getWorldTransform() * r->offset.inverse();
        Transform& tr = r->rb->transform();
        tr.setPositionAndRotation(toGlm(t.getOrigin()), toGlm(t.getRotation()));
        r->writtenPos = tr.position();
        r->writtenRot = tr.rotation();
        r->writtenVersion = tr.worldVersion();
    }
    m.posesStale = true;
}

std::vector<ContactEvent> PhysicsWorldOps::collectContacts(PhysicsWorld& w) {
    PhysicsWorld::Impl& m = *w.impl_;
    struct Raw {
        uint64_t key;
        ColliderRec* a;
        ColliderRec* b;
        bool trigger;
        const btManifoldPoint* pt;
        bool aIsBody0;
    };
    std::vector<Raw> raw;
    int nm = m.dispatcher.getNumManifolds();
    for (int i = 0; i < nm; ++i) {
        btPersistentManifold* man = m.dispatcher.getManifoldByIndexInternal(i);
        int n = man->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = man->getContactPoint(j);
            ColliderRec* r0 = colliderAt(o0, pt.m_index0);
            ColliderRec* r1 = colliderAt(o1, pt.m_index1);
            if (!r0 || !r1 || r0 == r1 || !r0->c || !r1->c) continue;
            bool trig = r0->trigger() || r1->trigger();
            if (trig && pt.getDistance() > 0.0f) continue;
            bool aFirst = r0->id < r1->id;
            raw.push_back({pairKey(r0->id, r1->id), aFirst ? r0 : r1, aFirst ? r1 : r0, trig, &pt, aFirst});
        }
    }
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& x, const Raw& y) { return x.key < y.key; });

    using Event = ContactEvent;
    std::vector<Event> events;
    std::vector<Pair> now;
    auto bodyOf = [](ColliderRec* r) -> RigidBody* { return r->owner ? r->owner->rb : nullptr; };
    auto velocityOf = [](ColliderRec* r) { return r->owner ? r->owner->preStepVelocity : glm::vec3(0.0f); };
    for (size_t i = 0; i < raw.size();) {
        size_t j = i;
        while (j < raw.size() && raw[j].key == raw[i].key)
            ++j;
        Pair p{raw[i].key, raw[i].trigger, raw[i].a, raw[i].b};
        now.push_back(p);
        auto old = std::lower_bound(m.pairs.begin(), m.pairs.end(), p.key,
                                    [](const Pair& x, uint64_t k) { return x.key < k; });
        bool known = old != m.pairs.end() && old->key == p.key;
        if (!known) {
            Event e{
                p.trigger ? Event::Enter : Event::Collide, p.a->c, p.b->c, bodyOf(p.a), bodyOf(p.b), {}, {}};
            if (!p.trigger) {
                RigidBody* ba = bodyOf(p.a);
                RigidBody* bb = bodyOf(p.b);
                glm::vec3 va = velocityOf(p.a);
                glm::vec3 vb = velocityOf(p.b);
                e.forA = {p.b->c, bb, &p.b->c->sceneObject(), &p.b->c->transform(), vb - va, {}};
                e.forB = {p.a->c, ba, &p.a->c->sceneObject(), &p.a->c->transform(), va - vb, {}};
                for (size_t k = i; k < j; ++k) {
                    const btManifoldPoint& pt = *raw[k].pt;
                    // Bullet's normal points from body1 toward body0.
                    glm::vec3 nTo0 = toGlm(pt.m_normalWorldOnB);
                    glm::vec3 nTowardA = raw[k].aIsBody0 ? nTo0 : -nTo0;
                    glm::vec3 point =
                        (toGlm(pt.getPositionWorldOnA()) + toGlm(pt.getPositionWorldOnB())) * 0.5f;
                    e.forA.contacts.push_back({point, nTowardA, pt.getDistance()});
                    e.forB.contacts.push_back({point, -nTowardA, pt.getDistance()});
                }
            }
            events.push_back(std::move(e));
        }
        i = j;
    }
    // Overlaps that ended this step.
    {
        size_t k = 0;
        for (const Pair& p : m.pairs) {
            while (k < now.size() && now[k].key < p.key)
                ++k;
            bool still = k < now.size() && now[k].key == p.key;
            if (!still && p.trigger && p.a->c && p.b->c)
                events.push_back({Event::Exit, p.a->c, p.b->c, bodyOf(p.a), bodyOf(p.b), {}, {}});
        }
    }
    m.pairs = std::move(now);
    if (events.empty()) return events;
    // Exits first (leaving one water volume for the next must end "in water"), then enters and
    // collisions, each in key order.
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return (x.kind != Event::Exit) < (y.kind != Event::Exit);
    });
    return events;
}

void PhysicsWorldOps::deliverContacts(std::vector<ContactEvent>& events) {
    // The world changes only at the next sync, and colliders switched off in an earlier hook
    // receive nothing further.
    using Event = ContactEvent;
    auto deliverTo = [](SceneObject& obj, auto&& call) {
        std::vector<Ref<Component>> comps;
        comps.reserve(obj.components().size());
        for (auto& c : obj.components())
            comps.emplace_back(c.get());
        for (auto& c : comps)
            if (c && c->isActiveAndEnabled()) call(*c);
    };
    for (Event& e : events) {
        // An event whose collider was switched off by an earlier hook is dropped; one that has
        // started reaches both sides.
        if (!e.a || !e.b || !e.a->world_ || !e.b->world_) continue;
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? e.a.get() : e.b.get();
            Collider* other = side == 0 ? e.b.get() : e.a.get();
            RigidBody* body = side == 0 ? e.bodyA.get() : e.bodyB.get();
            if (!self || !other) break;
            SceneObject* targets[2] = {&self->sceneObject(), nullptr};
            if (body && &body->sceneObject() != targets[0]) targets[1] = &body->sceneObject();
            for (SceneObject* obj : targets) {
                if (!obj) continue;
                switch (e.kind) {
                case Event::Enter:
                    deliverTo(*obj, [other](Component& c) { c.onTriggerEnter(*other); });
                    break;
                case Event::Exit:
                    deliverTo(*obj, [other](Component& c) { c.onTriggerExit(*other); });
                    break;
                case Event::Collide: {
                    const Collision& col = side == 0 ? e.forA : e.forB;
                    deliverTo(*obj, [&col](Component& c) { c.onCollisionEnter(col); });
                    break;
                }
                }
            }
        }
    }
}

void PhysicsWorldOps::checkCollider(PhysicsWorld::Impl& m, ColliderRec& r) {
    if (r.dead || !r.c) {
        if (r.owner) r.owner->dirty = true;
        r.dirty = true;
        m.rebuild = true;
        return;
    }
    const Collider& c = *r.c;
    uint64_t version = c.transform().worldVersion();
    ColliderSig s;
    s.shape = c.shapeKey();
    s.center = c.center;
    s.layer = c.sceneObject().layer();
    s.trigger = c.isTrigger;
    s.scale = version == r.sigVersion ? r.sig.scale : c.transform().lossyScale();
    BodyRec* owner = r.owner;
    // The owner is the nearest body up the hierarchy: it changes only with the hierarchy
    // or with a body coming or going, not when the collider moves.
    uint64_t hierarchy = c.transform().hierarchyVersion();
    if (hierarchy != r.ownerHierarchy || r.ownerEpoch != m.bodyEpoch) {
        owner = ownerOf(c);
        r.ownerEpoch = m.bodyEpoch;
        r.ownerHierarchy = hierarchy;
    }
    r.sigVersion = version;
    if (owner && owner->dead) owner = nullptr;
    if (!(s == r.sig) || owner != r.owner) {
        if (s.trigger != r.sig.trigger) {
            // A collider turned solid (or trigger) starts over: no exit for the old kind of contact.
            auto& p = m.pairs;
            ColliderRec* self = &r;
            p.erase(std::remove_if(p.begin(), p.end(),
                                   [self](const Pair& x) { return x.a == self || x.b == self; }),
                    p.end());
        }
        if (r.owner) r.owner->dirty = true;
        if (owner) owner->dirty = true;
        r.dirty = true;
        r.sig = s;
        r.owner = owner;
        m.rebuild = true;
    }
}

void PhysicsWorldOps::sync(PhysicsWorld& w, bool poll) {
    PhysicsWorld::Impl& m = *w.impl_;
    if (!poll && !m.structureDirty && m.pending.empty()) return;

    // Bodies are few and their fields plain members: looked at every step.
    if (poll || m.structureDirty)
        for (auto& r : m.bodies) {
            if (r->dead || !r->rb) continue;
            if (!(signatureOf(*r->rb) == r->sig)) r->dirty = true;
        }
    if (m.checkAll) {
        m.checkAll = false;
        for (auto& r : m.colliders) {
            r->pending = false;
            checkCollider(m, *r);
            if (!r->dirty && r->object && !r->live()) m.movedStatics.push_back(r.get());
        }
        m.pending.clear();
    } else {
        // What moves with a body or by itself, every step; static colliders only when queued.
        if (poll)
            for (ColliderRec* r : m.live)
                checkCollider(m, *r);
        for (ColliderRec* r : m.pending) {
            r->pending = false;
            checkCollider(m, *r);
            if (!r->dirty && r->object && !r->live()) m.movedStatics.push_back(r);
        }
        m.pending.clear();
    }
    for (auto& r : m.bodies)
        if (r->dead || r->dirty) {
            r->dirty = true;
            m.rebuild = true;
        }
    m.structureDirty = false;
    if (!m.movedStatics.empty()) m.posesStale = true;
    if (!m.rebuild) return;
    m.rebuild = false;

    // Take apart what is dirty (bodies first: their compounds point at the parts' shapes).
    for (auto& r : m.bodies)
        if (r->dirty) destroyBody(m, *r);
    for (auto& r : m.colliders)
        if (r->dirty && r->object) {
            m.world.removeCollisionObject(r->object.get());
            r->object.reset();
        }
    // Drop the records of what was unregistered.
    for (auto& r : m.colliders)
        if (r->owner && r->owner->dead) r->owner = nullptr;
    m.colliders.erase(std::remove_if(m.colliders.begin(), m.colliders.end(), [](auto& r) { return r->dead; }),
                      m.colliders.end());
    m.bodies.erase(std::remove_if(m.bodies.begin(), m.bodies.end(), [](auto& r) { return r->dead; }),
                   m.bodies.end());

    // New shapes, then bodies, then the objects of single colliders, in registration order.
    for (auto& r : m.colliders)
        if (r->dirty) r->shape = r->c->makeShape(r->sig.scale);
    for (auto& r : m.bodies)
        if (r->dirty) buildBody(w, *r);
    for (auto& r : m.colliders)
        if (r->dirty) {
            if (!r->isPart()) buildColliderObject(w, *r);
            r->dirty = false;
        }
    indexColliders(m);
    m.posesStale = true;
}

void PhysicsWorldOps::indexColliders(PhysicsWorld::Impl& m) {
    m.live.clear();
    m.sweepMeshes.clear();
    m.otherSolidLayers = 0;
    for (auto& r : m.colliders) {
        if (r->live()) m.live.push_back(r.get());
        if (!r->object) continue;
        if (r->info.ownSweep)
            m.sweepMeshes.push_back(r.get());
        else if (!r->trigger())
            m.otherSolidLayers |= 1u << std::clamp(r->sig.layer, 0, 31);
    }
    for (auto& r : m.bodies)
        if (r->body) m.otherSolidLayers |= 1u << std::clamp(r->sig.layer, 0, 31);
}

void PhysicsWorldOps::buildBody(PhysicsWorld& w, BodyRec& r) {
    PhysicsWorld::Impl& m = *w.impl_;
    r.dirty = false;
    RigidBody& rb = *r.rb;
    r.sig = signatureOf(rb);
    Transform& t = rb.transform();
    glm::vec3 objPos = t.position();
    glm::quat objRot = t.rotation();
    btTransform objT = toBt(objPos, objRot);
    btTransform objInv = objT.inverse();

    r.parts.clear();
    for (auto& c : m.colliders) {
        if (c->owner != &r || !c->isPart() || !c->shape) continue;
        bool concave = c->shape->isConcave() || c->shape->getShapeType() == EMPTY_SHAPE_PROXYTYPE;
        if (concave && !r.sig.kinematic) {
            // Bullet cannot move a triangle mesh dynamically; the body moves without it.
            if (std::find(m.warnedConcave.begin(), m.warnedConcave.end(), c->id) == m.warnedConcave.end()) {
                m.warnedConcave.push_back(c->id);
                rb.log().write("physics",
                               "MeshCollider on '" + c->c->sceneObject().name() +
                                   "' is ignored by its dynamic RigidBody (make the body kinematic)");
            }
            continue;
        }
        r.parts.push_back(c.get());
    }

    btCollisionShape* shape = nullptr;
    r.offset = btTransform::getIdentity();
    if (r.parts.empty()) {
        r.empty = std::make_unique<btEmptyShape>();
        shape = r.empty.get();
    } else if (r.parts.size() == 1) {
        Pose p = colliderPose(*r.parts[0]->c);
        r.offset = objInv * toBt(p.p, p.q);
        shape = r.parts[0]->shape.get();
    } else {
        r.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(r.parts.size()));
        for (ColliderRec* c : r.parts) {
            Pose p = colliderPose(*c->c);
            r.compound->addChildShape(objInv * toBt(p.p, p.q), c->shape.get());
        }
        shape = r.compound.get();
    }

    bool kinematic = r.sig.kinematic;
    float mass = kinematic ? 0.0f : std::max(r.sig.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (!kinematic && !r.sig.freeze && !r.parts.empty()) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = objT * r.offset;
    ci.m_friction = r.sig.friction;
    ci.m_restitution = r.sig.bounciness;
    ci.m_linearDamping = 0.0f;
    ci.m_angularDamping = 0.0f;
    r.body = std::make_unique<btRigidBody>(ci);
    btRigidBody& body = *r.body;
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (r.parts.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (r.parts.size() == 1 && r.parts[0]->shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    body.setCollisionFlags(flags);
    if (kinematic) body.setActivationState(DISABLE_DEACTIVATION);
    if (r.sig.freeze) body.setAngularFactor(0.0f);
    if (!rb.useGravity && !kinematic) body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);

    r.info = ObjInfo{};
    r.info.body = &r;
    r.info.bodyId = r.id;
    r.info.layer = r.sig.layer;
    r.info.dynamic = !kinematic;
    body.setUserPointer(&r.info);
    int layer = std::clamp(r.sig.layer, 0, 31);
    m.world.addRigidBody(&body, static_cast<int>(1u << layer), w.layerCollisionMask(layer));
    if (!rb.useGravity && !kinematic) body.setGravity(btVector3(0, 0, 0));
    if (!kinematic) {
        body.setLinearVelocity(toBt(rb.velocity_));
        body.setAngularVelocity(toBt(r.sig.freeze ? glm::vec3(0.0f) : rb.angularVelocity_));
        if (rb.pendingForce_ != glm::vec3(0.0f)) body.applyCentralForce(toBt(rb.pendingForce_));
    }
    rb.pendingForce_ = glm::vec3(0.0f);
    r.writtenPos = objPos;
    r.writtenRot = objRot;
    r.writtenVersion = t.worldVersion();
}

void PhysicsWorldOps::buildColliderObject(PhysicsWorld& w, ColliderRec& r) {
    PhysicsWorld::Impl& m = *w.impl_;
    Collider& c = *r.c;
    r.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *r.object;
    o.setCollisionShape(r.shape.get());
    Pose p = colliderPose(c);
    o.setWorldTransform(toBt(p.p, p.q));
    o.setInterpolationWorldTransform(o.getWorldTransform());
    r.lastPos = p.p;
    r.lastRot = p.q;
    r.poseVersion = c.transform().worldVersion();
    o.setFriction(0.5f);

    r.info = ObjInfo{};
    r.info.collider = &r;
    r.info.layer = r.sig.layer;
    r.info.trigger = r.trigger();
    int flags = 0;
    if (r.trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (r.mover || r.owner) {
        // Moves with its body (a trigger of a rigid body) or by itself (capsule mover).
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        o.setActivationState(DISABLE_DEACTIVATION);
        if (r.owner) {
            r.info.bodyId = r.owner->id;
            r.info.dynamic = !r.owner->sig.kinematic;
        }
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        // A static object never wakes by itself; a static trigger left active would make a
        // manifold with the static ground under it every step.
        o.setActivationState(ISLAND_SLEEPING);
        r.info.isStatic = true;
        r.info.ownSweep = !r.trigger() && r.shape->isConcave();
    }
    r.grid.reset();
    if (r.shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    o.setCollisionFlags(flags);
    o.setUserPointer(&r.info);
    int layer = std::clamp(r.sig.layer, 0, 31);
    m.world.addCollisionObject(&o, static_cast<int>(1u << layer), w.layerCollisionMask(layer));
}

void PhysicsWorldOps::poseCollider(PhysicsWorld::Impl& m, ColliderRec& r) {
    if (!r.object || !r.c) return;
    uint64_t version = r.c->transform().worldVersion();
    if (version == r.poseVersion) return;
    r.poseVersion = version;
    Pose p = colliderPose(*r.c);
    if (samePose(p.p, p.q, r.lastPos, r.lastRot)) return;
    r.lastPos = p.p;
    r.lastRot = p.q;
    r.object->setWorldTransform(toBt(p.p, p.q));
    m.world.updateSingleAabb(r.object.get());
    r.grid.reset();
}

void PhysicsWorldOps::syncPoses(PhysicsWorld& w) {
    PhysicsWorld::Impl& m = *w.impl_;
    for (auto& r : m.bodies) {
        if (!r->body || !r->rb) continue;
        RigidBody& rb = *r->rb;
        Transform& t = rb.transform();
        uint64_t version = t.worldVersion();
        if (version == r->writtenVersion) continue; // nothing moved it since we last wrote it
        r->writtenVersion = version;
        glm::vec3 p = t.position();
        glm::quat q = t.rotation();
        if (r->sig.kinematic) {
            // Bullet derives the kinematic body's velocity from this move over the step.
            r->body->setWorldTransform(toBt(p, q) * r->offset);
        } else if (!samePose(p, q, r->writtenPos, r->writtenRot)) {
            // Code moved the object (spawn, reset, the controller turning the horse): place the body.
            btTransform bt = toBt(p, q) * r->offset;
            r->body->setWorldTransform(bt);
            r->body->setInterpolationWorldTransform(bt);
            r->body->activate(true);
            m.world.updateSingleAabb(r->body.get());
        }
        r->writtenPos = p;
        r->writtenRot = q;
    }
    for (ColliderRec* r : m.live)
        poseCollider(m, *r);
    for (ColliderRec* r : m.movedStatics)
        poseCollider(m, *r);
    m.movedStatics.clear();
    m.posesStale = false;
}

// ---- casts --------------------------------------------------------------------------------------

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    QueryFilter filter;
    int child = -1;
    RayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int c = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
        child = c;
        return f;
    }
};

struct SweepHit {
    float fraction;
    glm::vec3 point;
    glm::vec3 normal;
    const btCollisionObject* object;
    int child;
};

// Keeps every hit (the closest one may be something the sweep starts inside).
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    std::vector<SweepHit> hits;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        hits.push_back({static_cast<float>(r.m_hitFraction), toGlm(r.m_hitPointLocal), toGlm(n),
                        r.m_hitCollisionObject, child});
        return m_closestHitFraction; // keep looking
    }
};

bool fillHit(const btCollisionObject* o, int child, RaycastHit& hit) {
    ColliderRec* rec = colliderAt(o, child);
    if (!rec || !rec->c) return false;
    hit.collider = rec->c;
    return true;
}

} // namespace

// The triangles of a static concave object, in world space as Bullet sees them.
static std::unique_ptr<TriangleGrid> meshGrid(const btCollisionObject& o) {
    struct Collect : btTriangleCallback {
        const btTransform* world = nullptr;
        std::vector<TriangleGrid::Triangle> tris;
        void processTriangle(btVector3* t, int, int index) override {
            tris.push_back(TriangleGrid::makeTriangle(toGlm((*world)(t[0])), toGlm((*world)(t[1])),
                                                      toGlm((*world)(t[2])), index));
        }
    } collect;
    collect.world = &o.getWorldTransform();
    // The shape's own bounds, a little grown: an unbounded box would overflow the BVH's quantizer.
    auto* shape = static_cast<const btConcaveShape*>(o.getCollisionShape());
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 grow(1, 1, 1);
    shape->processAllTriangles(&collect, lo - grow, hi + grow);
    // Bullet's BVH walk visits them in tree order: put them back in the mesh's own order.
    std::sort(
        collect.tris.begin(), collect.tris.end(),
        [](const TriangleGrid::Triangle& a, const TriangleGrid::Triangle& b) { return a.index < b.index; });
    return std::make_unique<TriangleGrid>(std::move(collect.tris));
}

struct PhysicsWorldCasts {
    static bool ray(PhysicsWorld::Impl& m, glm::vec3 origin, glm::vec3 d, float len, int mask,
                    RaycastHit& hit) {
        btVector3 from = toBt(origin), to = toBt(origin + d * len);
        RayCallback cb(from, to);
        cb.filter.mask = mask;
        {
            LibraryProbeScope probe(m.probe(), LibraryCall::Query);
            m.world.rayTest(from, to, cb);
        }
        if (!cb.hasHit()) return false;
        RaycastHit h;
        if (!fillHit(cb.m_collisionObject, cb.child, h)) return false;
        h.distance = static_cast<float>(cb.m_closestHitFraction) * len;
        h.point = origin + d * h.distance;
        glm::vec3 n = toGlm(cb.m_hitNormalWorld);
        float nl = glm::length(n);
        h.normal = nl > 1e-6f ? n / nl : -d;
        hit = h;
        return true;
    }

    // The sphere starts one radius behind `origin`, so one resting on (or sunk a little into) the
    // ground meets it from outside and gets a proper normal. A hit closer than that back-off is
    // reported at distance 0 if it lies ahead of the origin; behind it, it is something the sphere
    // at `origin` does not touch (a ceiling) and is skipped. Hits at fraction 0 are geometry the
    // sphere is buried in and are skipped as well.
    static bool sphere(PhysicsWorld::Impl& m, glm::vec3 origin, float radius, glm::vec3 d, float len,
                       int mask, const SceneObject* self, RaycastHit& hit) {
        float back = radius;
        glm::vec3 start = origin - d * back;
        float total = len + back;
        SweepCallback cb;
        cb.filter.mask = mask;
        cb.filter.self = self;
        // Static meshes (the track): our own sweep over the triangles near the path.
        std::vector<SphereSweepHit>& own = m.sweepScratch;
        for (ColliderRec* r : m.sweepMeshes) {
            if (!r->object || !cb.filter.accept(r->object.get())) continue;
            if (!r->grid) r->grid = meshGrid(*r->object);
            own.clear();
            r->grid->sweepSphere(start, d * total, radius, own);
            for (const SphereSweepHit& h : own)
                cb.hits.push_back({h.fraction, h.point, h.normal, r->object.get(), h.triangle});
        }
        // Everything else solid on the mask's layers: Bullet's sweep.
        cb.filter.skipOwnSweeps = true;
        if (m.otherSolidLayers & static_cast<uint32_t>(mask)) {
            btSphereShape shape(radius);
            btTransform from(btQuaternion::getIdentity(), toBt(start));
            btTransform to(btQuaternion::getIdentity(), toBt(origin + d * len));
            LibraryProbeScope probe(m.probe(), LibraryCall::Query);
            m.world.convexSweepTest(&shape, from, to, cb, 0.0f);
        }
        std::stable_sort(cb.hits.begin(), cb.hits.end(),
                         [](const SweepHit& a, const SweepHit& b) { return a.fraction < b.fraction; });
        for (const SweepHit& s : cb.hits) {
            if (s.fraction <= 1e-6f) continue;
            float travel = s.fraction * total;
            float dist = travel - back;
            if (dist < 0.0f) {
                if (glm::dot(s.point - origin, d) < 0.0f) continue;
                dist = 0.0f;
            }
            RaycastHit h;
            if (!fillHit(s.object, s.child, h)) continue;
            h.distance = dist;
            h.point = s.point;
            glm::vec3 n = s.normal;
            float nl = glm::length(n);
            n = nl > 1e-6f ? n / nl : -d;
            if (glm::dot(n, d) > 0.0f) n = -n; // facing the caster
            h.normal = n;
            hit = h;
            return true;
        }
        return false;
    }
};

static void prepareQuery(PhysicsWorld& w, PhysicsWorld::Impl& m) {
    if (m.structureDirty || !m.pending.empty()) PhysicsWorldOps::sync(w, false);
    if (m.posesStale) PhysicsWorldOps::syncPoses(w);
}

bool PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 dir, RaycastHit& hit, float maxDistance,
                           int layerMask) {
    hit = RaycastHit{};
    float len = glm::length(dir);
    if (!(len > 1e-12f) || !(maxDistance > 0.0f)) return false;
    prepareQuery(*this, *impl_);
    glm::vec3 d = dir / len;
    float reach = std::min(maxDistance, kMaxCastDistance);
    if (!PhysicsWorldCasts::ray(*impl_, origin, d, reach, layerMask, hit)) return false;
    // A long ray measures in fractions of its length; cast again just past the hit for precision.
    float close = hit.distance + 1.0f;
    if (reach > 2.0f * close) {
        RaycastHit again;
        if (PhysicsWorldCasts::ray(*impl_, origin, d, close, layerMask, again)) hit = again;
    }
    return true;
}

bool PhysicsWorld::sphereCast(glm::vec3 origin, float radius, glm::vec3 dir, RaycastHit& hit,
                              float maxDistance, int layerMask) {
    if (!(radius > 0.0f)) return raycast(origin, dir, hit, maxDistance, layerMask);
    hit = RaycastHit{};
    float len = glm::length(dir);
    if (!(len > 1e-12f) || !(maxDistance >= 0.0f)) return false;
    prepareQuery(*this, *impl_);
    glm::vec3 d = dir / len;
    float reach = std::min(maxDistance, kMaxCastDistance);
    if (!PhysicsWorldCasts::sphere(*impl_, origin, radius, d, reach, layerMask, nullptr, hit)) return false;
    float close = hit.distance + 1.0f;
    if (reach > 2.0f * close) {
        RaycastHit again;
        if (PhysicsWorldCasts::sphere(*impl_, origin, radius, d, close, layerMask, nullptr, again))
            hit = again;
    }
    return true;
}

bool PhysicsWorld::capsuleSweep(float radius, float height, glm::vec3 from, glm::vec3 to, int layerMask,
                                const Collider* self, RaycastHit& hit, float& fraction) {
    hit = RaycastHit{};
    fraction = 1.0f;
    prepareQuery(*this, *impl_);
    glm::vec3 delta = to - from;
    float len = glm::length(delta);
    if (len < 1e-7f) return false;
    btCapsuleShape shape(radius, std::max(0.0f, height - 2.0f * radius));
    SweepCallback cb;
    cb.filter.mask = layerMask;
    cb.filter.self = self ? &self->sceneObject() : nullptr;
    {
        LibraryProbeScope probe(impl_->probe(), LibraryCall::Query);
        impl_->world.convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), toBt(from)),
                                     btTransform(btQuaternion::getIdentity(), toBt(to)), cb, 0.0f);
    }
    const SweepHit* best = nullptr;
    for (const SweepHit& s : cb.hits) {
        // Touching at the start counts only when we move into it; sliding along a floor or
        // leaving a wall is free.
        if (glm::dot(s.normal, delta) >= 0.0f) continue;
        if (!best || s.fraction < best->fraction) best = &s;
    }
    if (!best) return false;
    if (!fillHit(best->object, best->child, hit)) return false;
    fraction = best->fraction;
    hit.distance = fraction * len;
    hit.point = best->point;
    float nl = glm::length(best->normal);
    hit.normal = nl > 1e-6f ? best->normal / nl : -delta / len;
    return true;
}

glm::vec3 PhysicsWorld::capsuleDepenetration(float radius, float height, glm::vec3 centre, int layerMask,
                                             const Collider* self) {
    prepareQuery(*this, *impl_);
    btCapsuleShape shape(radius, std::max(0.0f, height - 2.0f * radius));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centre)));

    struct Deepest {
        const btCollisionObject* object;
        glm::vec3 push;
        float depth;
    };
    struct Callback : btCollisionWorld::ContactResultCallback {
        QueryFilter filter;
        const btCollisionObject* probe = nullptr;
        std::vector<Deepest> perObject;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return o != probe && filter.accept(o);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
            float dist = cp.getDistance();
            if (dist >= 0.0f) return 0;
            bool probeIs0 = w0->getCollisionObject() == probe;
            const btCollisionObject* other = probeIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
            glm::vec3 n = toGlm(cp.m_normalWorldOnB); // from body1 toward body0
            glm::vec3 dir = probeIs0 ? n : -n;
            for (Deepest& d : perObject)
                if (d.object == other) {
                    if (-dist > d.depth) d = {other, dir * -dist, -dist};
                    return 0;
                }
            perObject.push_back({other, dir * -dist, -dist});
            return 0;
        }
    } cb;
    cb.filter.mask = layerMask;
    cb.filter.self = self ? &self->sceneObject() : nullptr;
    cb.probe = &probe;
    {
        LibraryProbeScope libraryProbe(impl_->probe(), LibraryCall::Query);
        impl_->world.contactTest(&probe, cb);
    }
    glm::vec3 push(0.0f);
    for (const Deepest& d : cb.perObject)
        push += d.push;
    return push;
}

RigidBody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidBody() : nullptr;
}

namespace Physics {

bool raycast(Scene& scene, glm::vec3 origin, glm::vec3 dir, RaycastHit& hit, float maxDistance,
             int layerMask) {
    return scene.system<PhysicsWorld>().raycast(origin, dir, hit, maxDistance, layerMask);
}

bool sphereCast(Scene& scene, glm::vec3 origin, float radius, glm::vec3 dir, RaycastHit& hit,
                float maxDistance, int layerMask) {
    return scene.system<PhysicsWorld>().sphereCast(origin, radius, dir, hit, maxDistance, layerMask);
}

} // namespace Physics

} // namespace hr
