#include "platform/PhysicsWorldRecords.h"

#include <algorithm>
#include <string>

namespace hr {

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
    s.center = c.center();
    s.layer = c.sceneObject().layer();
    s.trigger = c.isTrigger();
    s.contactLayers = c.contactLayers().bits;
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

void PhysicsWorldOps::checkMovedCollider(PhysicsWorld::Impl& m, ColliderRec& r) {
    if (r.dead || !r.c || !r.live()) return; // unregistered or no longer live: queued in `pending`
    const Transform& t = r.c->transform();
    uint64_t version = t.worldVersion(); // also lets the watch hear the next move
    if (version == r.sigVersion) return;
    if (t.hierarchyVersion() != r.ownerHierarchy || r.ownerEpoch != m.bodyEpoch ||
        !sameBits(t.lossyScale(), r.sig.scale)) {
        checkCollider(m, r);
        return;
    }
    r.sigVersion = version;
}

void PhysicsWorldOps::sync(PhysicsWorld& w, bool poll) {
    PhysicsWorld::Impl& m = *w.impl_;
    if (!poll && !m.structureDirty && m.pending.empty()) return;
    const bool structural = m.structureDirty;

    // Bodies are looked at all when something came or went, otherwise those reported changed;
    // either only at a step or with such a change, as a cast leaves the bodies as they are.
    auto lookAt = [&m](BodyRec& r) {
        if (r.dead || !r.rb) return;
        if (!(signatureOf(*r.rb) == r.sig)) {
            r.dirty = true;
            m.rebuild = true;
        }
    };
    if (structural) {
        for (auto& r : m.bodies)
            lookAt(*r);
    } else if (poll) {
        for (BodyRec* r : m.changedBodies)
            lookAt(*r);
    }
    if (structural || poll) {
        for (BodyRec* r : m.changedBodies)
            r->changed = false;
        m.changedBodies.clear();
    }
    if (m.checkAll) {
        m.checkAll = false;
        for (auto& r : m.colliders) {
            r->pending = false;
            r->liveMoved = false;
            checkCollider(m, *r);
            if (!r->dirty && r->object && !r->live()) m.movedStatics.push_back(r.get());
        }
        m.pending.clear();
        m.liveMoved.clear();
    } else {
        // Live colliders that moved, at the step; anything changed by a setter, and static
        // colliders that moved, whenever queued.
        if (poll) {
            for (ColliderRec* r : m.liveMoved) {
                r->liveMoved = false;
                checkMovedCollider(m, *r);
            }
            m.liveMoved.clear();
        }
        for (ColliderRec* r : m.pending) {
            r->pending = false;
            checkCollider(m, *r);
            if (!r->dirty && r->object && !r->live()) m.movedStatics.push_back(r);
        }
        m.pending.clear();
    }
    // Bodies go only with a change of structure; anything else that made one dirty asked for the
    // rebuild itself.
    if (structural)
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
    std::erase_if(m.liveMoved, [](ColliderRec* r) { return r->dead; });
    std::erase_if(m.movedBodies, [](BodyRec* r) { return r->dead; });
    std::erase_if(m.changedBodies, [](BodyRec* r) { return r->dead; });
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
    m.movingSolidLayers = 0;
    for (auto& r : m.colliders) {
        if (!r->object) continue;
        if (r->live()) m.live.push_back(r.get());
        uint32_t bit = 1u << std::clamp(r->sig.layer, 0, 31);
        if (r->info.ownSweep)
            m.sweepMeshes.push_back(r.get());
        else if (!r->trigger())
            m.otherSolidLayers |= bit;
        if (r->live() && !r->trigger()) m.movingSolidLayers |= bit;
    }
    m.dynamicBodies.clear();
    m.kinematicSlots.clear();
    for (auto& r : m.bodies) {
        r->kinematicSlot = -1;
        if (!r->body) continue;
        m.otherSolidLayers |= 1u << std::clamp(r->sig.layer, 0, 31);
        m.movingSolidLayers |= 1u << std::clamp(r->sig.layer, 0, 31);
        if (!r->sig.kinematic) {
            m.dynamicBodies.push_back(r.get());
        } else {
            r->kinematicSlot = static_cast<int>(m.kinematicSlots.size());
            m.kinematicSlots.push_back({r->body.get(), r->preStepVelocity});
        }
    }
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
    // A body meets what any of its parts may meet.
    if (!r.parts.empty()) r.info.contactLayers = 0;
    for (const ColliderRec* part : r.parts)
        r.info.contactLayers |= part->sig.contactLayers;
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
    r.info.contactLayers = r.sig.contactLayers;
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

// The body's pose from its object's: Bullet's own product, inlined whole (it is not otherwise),
// so the arithmetic is the same. Every moving rival's kinematic body is placed each step.
[[gnu::flatten]] static btTransform bodyPose(glm::vec3 p, glm::quat q, const btTransform& offset) {
    return toBt(p, q) * offset;
}

static bool onLayers(int layer, uint32_t layers) {
    return (layers >> std::clamp(layer, 0, 31)) & 1u;
}

void PhysicsWorldOps::syncPoses(PhysicsWorld& w, uint32_t layers) {
    PhysicsWorld::Impl& m = *w.impl_;
    bool all = layers == ~0u;
    // A query meets solid objects only: the horse's ground probe sees the track and has no use
    // for the rivals that moved since the last step.
    if (all || (m.movingSolidLayers & layers)) {
        // Only bodies whose transform moved; those the query does not meet stay queued. A kinematic
        // body is only given its pose (its bounds move in the step), so their order does not
        // matter; dynamic ones update their bounds at once, in the bodies' order as always.
        auto place = [&m](BodyRec& r) {
            Transform& t = r.rb->transform();
            uint64_t version = t.worldVersion();
            if (version == r.writtenVersion) return; // nothing moved it since we last wrote it
            r.writtenVersion = version;
            glm::vec3 p = t.position();
            glm::quat q = t.rotation();
            if (r.sig.kinematic) {
                // Bullet derives the kinematic body's velocity from this move over the step.
                r.body->setWorldTransform(bodyPose(p, q, r.offset));
            } else if (!samePose(p, q, r.writtenPos, r.writtenRot)) {
                // Code moved the object (spawn, reset, the controller turning the horse): place the body.
                btTransform bt = bodyPose(p, q, r.offset);
                r.body->setWorldTransform(bt);
                r.body->setInterpolationWorldTransform(bt);
                r.body->activate(true);
                m.world.updateSingleAabb(r.body.get());
            }
            r.writtenPos = p;
            r.writtenRot = q;
        };
        auto& moved = m.movedBodies;
        auto& dynamic = m.movedDynamic;
        dynamic.clear();
        size_t kept = 0;
        for (BodyRec* r : moved) {
            if (r->body && r->rb && !all && !onLayers(r->sig.layer, layers)) {
                moved[kept++] = r;
                continue;
            }
            r->moved = false;
            // Without a Bullet body the record is rebuilt, and its pose read, before any step.
            if (!r->body || !r->rb) continue;
            if (r->sig.kinematic)
                place(*r);
            else
                dynamic.push_back(r);
        }
        moved.resize(kept);
        if (dynamic.size() > 1)
            std::sort(dynamic.begin(), dynamic.end(),
                      [](const BodyRec* a, const BodyRec* b) { return a->order < b->order; });
        for (BodyRec* r : dynamic)
            place(*r);
        for (ColliderRec* r : m.live)
            if (all || (!r->trigger() && onLayers(r->sig.layer, layers))) poseCollider(m, *r);
    }
    if (all) {
        for (ColliderRec* r : m.movedStatics)
            poseCollider(m, *r);
        m.movedStatics.clear();
        m.posesStale = false;
        return;
    }
    // The statics the query does not meet keep their place in the queue.
    size_t kept = 0;
    for (ColliderRec* r : m.movedStatics) {
        if (!r->trigger() && onLayers(r->sig.layer, layers))
            poseCollider(m, *r);
        else
            m.movedStatics[kept++] = r;
    }
    m.movedStatics.resize(kept);
}

} // namespace hr
