/*
 * Keeps a Bullet world in step with the scene's colliders and rigid bodies. Each registered
 * component gets a heap record, reached through its handle_, and the record watches the
 * component's transform. Registering, removing, moving or editing a component marks or queues its
 * record, and Bullet catches up at the next sync. fixedStep runs the stages in a set order, with
 * preStepVelocity passing from the drag stage to the contact stage. Until a body has its Bullet
 * counterpart, velocity and force calls work on values kept in the component.
 */
#include "platform/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/CapsuleMover.h"
#include "platform/PhysicsWorldRecords.h"
#include "platform/Scene.h"

namespace hr {

void ColliderRec::transformChanged() {
    if (world) {
        if (!live()) {
            queue(*world, *this);
        } else if (!liveMoved) {
            // Colliders that move with a body move most steps: a cheaper look, at the step.
            liveMoved = true;
            world->liveMoved.push_back(this);
        }
    }
    // Several records can watch one transform, so the call is passed on even when this record had
    // nothing to do.
    if (nextWatch) nextWatch->transformChanged();
}

void BodyRec::transformChanged() {
    // The moved flag keeps a body from being listed twice; a removed body has no world and is not
    // listed at all.
    if (world && !moved) {
        moved = true;
        world->movedBodies.push_back(this);
    }
    if (nextWatch) nextWatch->transformChanged();
}

// ---- world --------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {
    matrix_.fill(0xFFFFFFFFu);
    impl_->world.setGravity(toBt(gravity_));
    impl_->engine = &scene.engine();
}

PhysicsWorld::~PhysicsWorld() {
    // Transforms and components may outlive this world: unwatching and clearing the back pointers
    // keeps them from reaching freed records. Records whose component has already gone have a null
    // rb or c.
    Impl& m = *impl_;
    for (auto& b : m.bodies) {
        if (b->body) m.world.removeRigidBody(b->body.get());
        unwatch(*b);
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
    // Bullet passes new world gravity on only to active bodies, so sleeping ones are set here;
    // this does not wake them.
    for (auto& b : impl_->bodies)
        if (b->body && b->rb && b->rb->useGravity && !b->sig.kinematic) b->body->setGravity(toBt(g));
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    // Both rows change, which keeps the matrix symmetric: for layers 3 and 5, bit 5 of row 3 and
    // bit 3 of row 5.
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
    // A row with all 32 bits set comes out as -1, the same value as kAllLayers.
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
    // The id is given once and kept when the collider is switched off and on, so its place in the
    // contact order stays the same.
    if (c.id_ == 0) c.id_ = impl_->nextId++;
    rec->c = &c;
    rec->id = c.id_;
    rec->mover = c.movesItself();
    rec->world = impl_.get();
    c.world_ = this;
    // The raw pointer stays valid after the move below, because only the unique_ptr moves, not the
    // record.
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
    // The component may be destroyed after this call, so the record lets go of it and stays
    // behind, marked dead, for the next sync.
    rec->c = nullptr;
    rec->dead = true;
    queue(*impl_, *rec);
    // Its overlaps end here without exit hooks, as when a collider is switched off in the editor.
    auto& p = impl_->pairs;
    // Pairs hold raw record pointers. Erasing this way keeps the rest sorted by key, which the
    // binary search in collectContacts relies on.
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
    rec->world = impl_.get();
    // Unlike the id, this number is handed out afresh at every registration.
    rec->order = impl_->nextBodyOrder++;
    b.world_ = this;
    b.handle_ = rec.get();
    watch(*rec, b.transform());
    impl_->bodies.push_back(std::move(rec));
    ++impl_->bodyEpoch;
    // Colliders registered earlier may sit below this body and now belong to it, so all of them
    // are looked at again.
    impl_->checkAll = true;
    impl_->structureDirty = true;
}

void PhysicsWorld::bodyChanged(RigidBody& b) {
    auto* rec = static_cast<BodyRec*>(b.handle_);
    if (!rec || rec->changed) return;
    rec->changed = true;
    impl_->changedBodies.push_back(rec);
}

void PhysicsWorld::removeBody(RigidBody& b) {
    auto* rec = static_cast<BodyRec*>(b.handle_);
    if (rec && rec->body) {
        // Saved while the Bullet body is still there, so the component goes on reporting its last
        // velocities and can start from them if added again.
        b.velocity_ = toGlm(rec->body->getLinearVelocity());
        b.angularVelocity_ = toGlm(rec->body->getAngularVelocity());
    }
    b.world_ = nullptr;
    b.handle_ = nullptr;
    if (!rec) return;
    unwatch(*rec);
    // Without a world, transformChanged no longer lists this record.
    rec->world = nullptr;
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
        // A sleeping body would not move with its new velocity, so it is woken; setting zero
        // leaves it asleep.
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
    // Zeroed before the wake test, so a spin that is refused does not wake the body either.
    if (b.freezeRotation()) w = glm::vec3(0.0f);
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
    // Only full sleep counts; a body without a Bullet counterpart reports false.
    return r && r->body && r->body->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::wakeBody(RigidBody& b) {
    BodyRec* r = static_cast<BodyRec*>(b.handle_);
    if (r && r->body) r->body->activate(true);
}

BodyRec* PhysicsWorldOps::ownerOf(const Collider& c) {
    if (c.movesItself()) return nullptr;
    // Climbs from the collider's own object to the root, and the nearest registered body wins. A
    // body without a handle is passed over, so a collider below it goes to one further up.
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
        // Force applied since the last step is kept too, by adding it to pendingForce_.
        r.rb->angularVelocity_ = toGlm(r.body->getAngularVelocity());
        r.rb->pendingForce_ += toGlm(r.body->getTotalForce());
    }
    // Order matters: the body leaves the world before it is freed, and is freed before the shapes
    // it may point to.
    m.world.removeRigidBody(r.body.get());
    r.body.reset();
    r.compound.reset();
    r.empty.reset();
    r.parts.clear();
}

void PhysicsWorld::stepBulletOnly(float dt) {
    // Zero substeps makes Bullet take one step of exactly dt, with no subdividing or
    // interpolation.
    impl_->world.stepSimulation(dt, 0, dt);
}

void PhysicsWorld::fixedStep(float dt) {
    PhysicsWorldOps::sync(*this, true);
    PhysicsWorldOps::syncPoses(*this);
    PhysicsWorldOps::applyDrag(*this, dt);
    PhysicsWorldOps::stepBullet(*this, dt);
    // Transforms are written before the hooks run, so the hooks see the poses after the step. The
    // events are gathered in full first, since a hook may change the scene.
    PhysicsWorldOps::writeBack(*this);
    std::vector<ContactEvent> events = PhysicsWorldOps::collectContacts(*this);
    PhysicsWorldOps::deliverContacts(events);
}

void PhysicsWorldOps::applyDrag(PhysicsWorld& w, float dt) {
    PhysicsWorld::Impl& m = *w.impl_;
    // The slots and the dynamic list are made at every rebuild, which a removed body asks for
    // before the step; each body's work touches only its own Bullet body, so the two passes give
    // what one pass in the bodies' order gave.
    for (KinematicSlot& k : m.kinematicSlots)
        k.preStepVelocity = toGlm(k.body->getLinearVelocity());
    for (BodyRec* r : m.dynamicBodies) {
        if (!r->body || !r->rb) continue;
        // Recorded here for sleeping bodies, which leave the loop early, and again below once drag
        // has been applied. collectContacts needs the speed from before Bullet resolves the
        // impact.
        r->preStepVelocity = toGlm(r->body->getLinearVelocity());
        RigidBody& rb = *r->rb;
        btRigidBody& body = *r->body;
        bool gravityOff = (body.getFlags() & BT_DISABLE_WORLD_GRAVITY) != 0;
        // The two flags have opposite senses, so equal values mean that useGravity was changed.
        // The body is woken, or one at rest would not start to fall.
        if (rb.useGravity == gravityOff) {
            body.setFlags(rb.useGravity ? body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                                        : body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(rb.useGravity ? toBt(w.gravity_) : btVector3(0, 0, 0));
            body.activate(true);
        }
        if (!body.isActive()) continue;
        if (rb.freezeRotation()) body.setAngularVelocity(btVector3(0, 0, 0));
        // With drag 50 and dt 0.02 the factor is 1 / (1 + 1), so a speed of 10 becomes 5.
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
    for (BodyRec* r : m.dynamicBodies) {
        if (!r->body || !r->rb || !r->body->isActive()) continue;
        // Bullet's pose is the object's pose times offset, so the inverse undoes it: with an
        // unrotated body at y = 3 and an offset of 1 up, the object goes to y = 2.
        btTransform t = r->body->getWorldTransform() * r->offset.inverse();
        Transform& tr = r->rb->transform();
        tr.setPositionAndRotation(toGlm(t.getOrigin()), toGlm(t.getRotation()));
        // Read back from the transform, so the record holds what it reports after the write.
        r->writtenPos = tr.position();
        r->writtenRot = tr.rotation();
        r->writtenVersion = tr.worldVersion();
    }
    // Makes the next cast sync poses first, including one made from a contact hook of this same
    // step.
    m.posesStale = true;
}

} // namespace hr
