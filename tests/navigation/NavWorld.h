#pragma once
// A small race track for navigation tests: a flat box track, horses with agents, hurdles.
#include <cmath>
#include <functional>
#include <string>

#include "platform/NavAgent.h"
#include "platform/NavMesh.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "support/EngineWorld.h"

namespace hr::test {

struct NavWorld {
    EngineWorld w;

    Scene& scene() { return w.scene(); }
    NavigationSystem& nav() { return scene().system<NavigationSystem>(); }

    // A box whose top face lies at y = 0: `size.x` wide, `size.z` long, centred on `at`.
    NavSurface* track(glm::vec3 size = {10, 1, 60}, glm::vec3 at = {0, 0, 0}, std::string name = "Track") {
        SceneObject& o = scene().createObject(std::move(name));
        o.transform().setPosition(at - glm::vec3(0, size.y * 0.5f, 0));
        auto* s = o.addComponent<NavSurface>();
        s->setBox(size);
        return s;
    }

    NavAgent* horse(glm::vec3 at, float speed = 3.5f, std::string name = "Horse") {
        SceneObject& o = scene().createObject(std::move(name));
        o.transform().setPosition(at);
        auto* a = o.addComponent<NavAgent>();
        a->speed = speed;
        return a;
    }

    // A hurdle right across the track at `z`, 2 m high.
    NavObstacle* hurdle(float z, float width = 12.0f) {
        SceneObject& o = scene().createObject("Hurdle");
        o.transform().setPosition({0, 0, z});
        auto* h = o.addComponent<NavObstacle>();
        h->size = {width, 2.0f, 0.4f};
        h->center = {0, 1.0f, 0};
        return h;
    }

    // Runs frames until `done` holds or `seconds` of frames have passed; true when it held.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        int frames = static_cast<int>(std::lround(seconds * 60.0));
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            w.frames(1);
        }
        return done();
    }
};

inline glm::vec3 pos(const NavAgent* a) {
    return a->transform().position();
}
inline float flatDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

} // namespace hr::test
