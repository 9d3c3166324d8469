#include "desktop/BodyInterpolation.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"

namespace hr::desktop {

void BodyInterpolation::update(Engine& engine) {
    if (!engine.hasScene()) return;
    const uint64_t ticks = engine.physicsTicks();
    const float f = std::clamp(engine.physicsFraction(), 0.0f, 1.0f);
    for (auto it = bodies_.begin(); it != bodies_.end();)
        it = it->second.object ? std::next(it) : bodies_.erase(it);
    for (auto& o : engine.scene().objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        RigidBody* rb = o->getComponent<RigidBody>();
        // Kinematic bodies follow their transforms, which the game moves every frame.
        if (!rb || !rb->enabled() || rb->isKinematic()) continue;
        Body& b = bodies_[o.get()];
        glm::vec3 now = o->transform().position();
        if (!b.object || !b.seen) {
            b.object.reset(o.get());
            b.previous = b.current = now;
            b.tick = ticks;
            b.seen = true;
        } else if (ticks == b.tick + 1) {
            b.previous = b.current;
            b.current = now;
            b.tick = ticks;
        } else if (ticks != b.tick || now != b.current) {
            // Several ticks in one frame (after a stall), or moved by the game outside physics (a
            // respawn, a teleport): nothing to draw between, so it is drawn where it is.
            b.previous = b.current = now;
            b.tick = ticks;
        }
        b.drawn = b.previous + (b.current - b.previous) * f;
    }
}

glm::vec3 BodyInterpolation::offset(const Transform& t) const {
    for (const Transform* p = &t; p; p = p->parent()) {
        auto it = bodies_.find(&p->sceneObject());
        if (it != bodies_.end() && it->second.object) return it->second.drawn - it->second.current;
    }
    return glm::vec3(0.0f);
}

glm::vec3 BodyInterpolation::drawnPosition(const SceneObject& body) const {
    auto it = bodies_.find(&body);
    return it != bodies_.end() && it->second.object ? it->second.drawn : body.transform().position();
}

} // namespace hr::desktop
