#include "platform/PhysicsWorldRecords.h"

#include <algorithm>
#include <cmath>

#include "platform/CapsuleMover.h"
#include "platform/Scene.h"

namespace hr {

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

// Keeps every hit (the closest one may be something the sweep starts inside), in a list the world
// keeps between casts: the horse's ground probe casts every step.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    explicit SweepCallback(std::vector<SweepHit>& scratch) : hits(scratch) { hits.clear(); }
    QueryFilter filter;
    std::vector<SweepHit>& hits;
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
        SweepCallback cb(m.sweepHits);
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
        // Nearest first, equal fractions in the order found: what std::stable_sort gives, without
        // the buffer it allocates. A cast finds a handful of hits.
        std::vector<SweepHit>& hits = cb.hits;
        for (size_t i = 1; i < hits.size(); ++i) {
            SweepHit h = hits[i];
            size_t j = i;
            for (; j > 0 && h.fraction < hits[j - 1].fraction; --j)
                hits[j] = hits[j - 1];
            hits[j] = h;
        }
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

// Casts meet solid objects on the mask's layers: only those are brought up to date.
static void prepareQuery(PhysicsWorld& w, PhysicsWorld::Impl& m, int layerMask) {
    if (m.structureDirty || !m.pending.empty()) PhysicsWorldOps::sync(w, false);
    if (m.posesStale) PhysicsWorldOps::syncPoses(w, static_cast<uint32_t>(layerMask));
}

bool PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 dir, RaycastHit& hit, float maxDistance,
                           int layerMask) {
    hit = RaycastHit{};
    float len = glm::length(dir);
    if (!(len > 1e-12f) || !(maxDistance > 0.0f)) return false;
    prepareQuery(*this, *impl_, layerMask);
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
    prepareQuery(*this, *impl_, layerMask);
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
    prepareQuery(*this, *impl_, layerMask);
    glm::vec3 delta = to - from;
    float len = glm::length(delta);
    if (len < 1e-7f) return false;
    btCapsuleShape shape(radius, std::max(0.0f, height - 2.0f * radius));
    SweepCallback cb(impl_->sweepHits);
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
    prepareQuery(*this, *impl_, layerMask);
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
