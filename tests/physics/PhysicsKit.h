/*
 * Gives physics tests a scene to work with: objects with colliders and bodies, a step count exact
 * to the tick, and a component that records contact hooks. A test builds objects in an
 * EngineWorld's scene, attaches a HookLog where it wants one, advances with ticks(), then reads
 * transforms, bodies or the log. The builders return references to objects created in the scene,
 * so these are of use only while that world lives.
 */
#pragma once
// Small builders for physics tests: boxes, balls, mesh floors and a hook recorder.
#include <string>
#include <vector>

#include "platform/Collider.h"
#include "platform/Layers.h"
#include "platform/PhysicsWorld.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "support/EngineWorld.h"

namespace hr::test {

constexpr float kTick = 0.02f;

inline PhysicsWorld& physics(EngineWorld& w) {
    return w.scene().system<PhysicsWorld>();
}

// Frames of exactly one physics tick each.
inline void ticks(EngineWorld& w, int n) {
    w.frames(n, kTick);
}

inline SceneObject& box(Scene& s, const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = 0,
                        bool trigger = false) {
    SceneObject& o = s.createObject(name);
    o.setLayer(layer);
    o.transform().setPosition(pos);
    auto* c = o.addComponent<BoxCollider>();
    c->setSize(size);
    c->setIsTrigger(trigger);
    return o;
}

inline SceneObject& ball(Scene& s, const std::string& name, glm::vec3 pos, float radius = 0.5f,
                         int layer = 0) {
    SceneObject& o = s.createObject(name);
    o.setLayer(layer);
    o.transform().setPosition(pos);
    o.addComponent<SphereCollider>()->setRadius(radius);
    o.addComponent<RigidBody>();
    return o;
}

// A flat square of n x n cells at height y, as the level generator would lay track.
inline SceneObject& meshFloor(Scene& s, const std::string& name, float half, int n, float y, int layer) {
    std::vector<glm::vec3> v;
    std::vector<int> t;
    // The factor half makes this float arithmetic, so i / n does not truncate. n must be at least
    // 1, since n = 0 would divide by zero.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            v.emplace_back(-half + 2 * half * i / n, y, -half + 2 * half * j / n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Vertices are stored z first, n + 1 to a row. With n = 4, cell (1, 2) gives a = 7, b
            // = 8, c = 12, d = 13. Both triangles wind so that their normals point up.
            int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
            t.insert(t.end(), {a, b, c, b, d, c});
        }
    SceneObject& o = s.createObject(name);
    o.setLayer(layer);
    o.addComponent<MeshCollider>()->setMesh(std::move(v), std::move(t));
    return o;
}

// Writes the contact hooks its object receives as "enter:Other", "exit:Other", "hit:Other".
class HookLog : public Component {
public:
    std::vector<std::string> lines;
    std::vector<Collision> collisions;
    void onTriggerEnter(Collider& c) override { lines.push_back("enter:" + c.sceneObject().name()); }
    void onTriggerExit(Collider& c) override { lines.push_back("exit:" + c.sceneObject().name()); }
    void onCollisionEnter(const Collision& c) override {
        lines.push_back("hit:" + c.object->name());
        // Grows on hits alone, so its index matches the order of the "hit:" lines and not that of
        // lines as a whole.
        collisions.push_back(c);
    }
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines)
            n += l == line;
        return n;
    }
};

inline const int kGround = Layers::nameToLayer("Ground");
inline const int kRocks = Layers::nameToLayer("Rocks");
inline const int kHorse = Layers::nameToLayer("Horse");

} // namespace hr::test
