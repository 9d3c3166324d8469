#include "platform/PhysicsWorldRecords.h"

#include <algorithm>

namespace hr {

// An object whose contacts name a part by index: a body of several colliders.
static bool isCompound(const btCollisionObject* o) {
    auto* info = static_cast<const ObjInfo*>(o->getUserPointer());
    return info && !info->collider && info->body && info->body->compound;
}

// Whether a trigger hook on one of the objects a contact on `info` would be delivered to: its
// collider's object and its body's object (every part's, for a body).
static bool hearsTriggers(const ObjInfo& info) {
    auto hears = [](const SceneObject& o) { return (o.contactHooks() & kHookTrigger) != 0; };
    if (const ColliderRec* r = info.collider) {
        if (r->c && hears(r->c->sceneObject())) return true;
        return r->owner && r->owner->rb && hears(r->owner->rb->sceneObject());
    }
    if (const BodyRec* b = info.body) {
        if (b->rb && hears(b->rb->sceneObject())) return true;
        for (const ColliderRec* part : b->parts)
            if (part->c && hears(part->c->sceneObject())) return true;
        return false;
    }
    return true;
}

static bool meets(const ObjInfo& a, const ObjInfo& b) {
    return ((a.contactLayers >> std::clamp(b.layer, 0, 31)) & 1u) != 0;
}

static bool heard(const btCollisionObject* o0, const btCollisionObject* o1) {
    auto* i0 = static_cast<const ObjInfo*>(o0->getUserPointer());
    auto* i1 = static_cast<const ObjInfo*>(o1->getUserPointer());
    if (!i0 || !i1) return true;
    if (!meets(*i0, *i1) || !meets(*i1, *i0)) return false;
    // Solid pairs are let through only with a dynamic body, which needs the contacts to move.
    if (!i0->trigger && !i1->trigger) return true;
    return hearsTriggers(*i0) || hearsTriggers(*i1);
}

void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (heard(o0, o1)) {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        return;
    }
    if (pair.m_algorithm) return;
    // New: worked out once, as it always was, which makes its algorithm and its manifold (some
    // algorithms make theirs at their first contact test), then emptied.
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (!pair.m_algorithm) return;
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        manifolds[i]->clearManifold();
    // Points left from when a listener was there are not read either: collectContacts asks
    // `heard` too.
}

std::vector<ContactEvent> PhysicsWorldOps::collectContacts(PhysicsWorld& w) {
    PhysicsWorld::Impl& m = *w.impl_;
    // A manifold's points mostly belong to one collider pair: they are gathered as runs of
    // neighbouring points, and only the runs are sorted (a stable order by key, kept by their
    // sequence number), not every point.
    auto& runs = m.contactRuns;
    runs.clear();
    int nm = m.dispatcher.getNumManifolds();
    for (int i = 0; i < nm; ++i) {
        btPersistentManifold* man = m.dispatcher.getManifoldByIndexInternal(i);
        int n = man->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        if (!heard(o0, o1)) continue;
        if (!isCompound(o0) && !isCompound(o1)) {
            // One collider on each side: every point has the same pair, found once. A solid pair's
            // points are one run; a trigger pair's are split by the points still apart.
            ColliderRec* r0 = colliderAt(o0, -1);
            ColliderRec* r1 = colliderAt(o1, -1);
            if (!r0 || !r1 || r0 == r1 || !r0->c || !r1->c) continue;
            bool trig = r0->trigger() || r1->trigger();
            uint64_t key = pairKey(r0->id, r1->id);
            bool aFirst = r0->id < r1->id;
            ColliderRec* a = aFirst ? r0 : r1;
            ColliderRec* b = aFirst ? r1 : r0;
            if (!trig) {
                runs.push_back({key, a, b, false, aFirst, man, 0, n, static_cast<uint32_t>(runs.size())});
                continue;
            }
            bool open = false;
            for (int j = 0; j < n; ++j) {
                if (man->getContactPoint(j).getDistance() > 0.0f) {
                    open = false;
                } else if (open) {
                    ++runs.back().count;
                } else {
                    runs.push_back({key, a, b, true, aFirst, man, j, 1, static_cast<uint32_t>(runs.size())});
                    open = true;
                }
            }
            continue;
        }
        bool open = false; // the last run takes this manifold's next point when the pair is the same
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = man->getContactPoint(j);
            ColliderRec* r0 = colliderAt(o0, pt.m_index0);
            ColliderRec* r1 = colliderAt(o1, pt.m_index1);
            if (!r0 || !r1 || r0 == r1 || !r0->c || !r1->c) {
                open = false;
                continue;
            }
            bool trig = r0->trigger() || r1->trigger();
            if (trig && pt.getDistance() > 0.0f) {
                open = false;
                continue;
            }
            uint64_t key = pairKey(r0->id, r1->id);
            if (open && runs.back().key == key) {
                ++runs.back().count;
                continue;
            }
            bool aFirst = r0->id < r1->id;
            runs.push_back({key, aFirst ? r0 : r1, aFirst ? r1 : r0, trig, aFirst, man, j, 1,
                            static_cast<uint32_t>(runs.size())});
            open = true;
        }
    }
    std::sort(runs.begin(), runs.end(), [](const ContactRun& x, const ContactRun& y) {
        return x.key != y.key ? x.key < y.key : x.sequence < y.sequence;
    });

    using Event = ContactEvent;
    std::vector<Event> events;
    std::vector<Pair>& now = m.pairsNext;
    now.clear();
    auto bodyOf = [](ColliderRec* r) -> RigidBody* { return r->owner ? r->owner->rb : nullptr; };
    auto velocityOf = [&m](ColliderRec* r) {
        if (!r->owner) return glm::vec3(0.0f);
        int slot = r->owner->kinematicSlot;
        return slot >= 0 ? m.kinematicSlots[static_cast<size_t>(slot)].preStepVelocity
                         : r->owner->preStepVelocity;
    };
    for (size_t i = 0; i < runs.size();) {
        size_t j = i;
        while (j < runs.size() && runs[j].key == runs[i].key)
            ++j;
        Pair p{runs[i].key, runs[i].trigger, runs[i].a, runs[i].b};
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
                for (size_t k = i; k < j; ++k)
                    for (int q = runs[k].first; q < runs[k].first + runs[k].count; ++q) {
                        const btManifoldPoint& pt = runs[k].manifold->getContactPoint(q);
                        // Bullet's normal points from body1 toward body0.
                        glm::vec3 nTo0 = toGlm(pt.m_normalWorldOnB);
                        glm::vec3 nTowardA = runs[k].aIsBody0 ? nTo0 : -nTo0;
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
    m.pairs.swap(now); // the old list is the next step's scratch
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

} // namespace hr
