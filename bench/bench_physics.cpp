// Cost of one physics step of a race-sized scene: nine horse capsules sliding down a long flat
// track mesh past a few trigger boxes, with no scenery (argument 0) or with as many static boxes
// beside the track as the largest level holds (480). Our PhysicsWorld step (transform sync, drag, readback,
// contact walk and hooks) is set against a bare Bullet world holding the same bodies, so the
// overhead of the engine layer shows as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>

#include "platform/AdService.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/Layers.h"
#include "platform/PhysicsWorld.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "session/GameComponents.h"

namespace {

constexpr float kDt = 0.02f;
constexpr int kHorses = 9;
constexpr int kTriggers = 6;
constexpr float kTrackHalfWidth = 10.0f;
constexpr float kTrackLength = 1100.0f;
constexpr int kRows = 440; // 2.5 m rows, two triangles across each: 880 triangles
// A frictionless horse covers 12 * 0.02 = 0.24 m a step, so 2000 steps carry it 480 m, from z = 5
// to about 485. That passes every trigger (the last is centred on z = 340) and stays well inside
// the 1100 m mesh; a much longer lap or higher speed would run the horses off its end.
constexpr int kLap = 2000; // steps before the horses are put back at the start
constexpr float kSpeed = 12.0f;

struct Track {
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    Track() {
        // One more row of vertices than rows of triangles: 441 pairs, 882 vertices, left edge
        // before right in each pair.
        for (int i = 0; i <= kRows; ++i) {
            float z = kTrackLength * i / kRows;
            vertices.emplace_back(-kTrackHalfWidth, 0.0f, z);
            vertices.emplace_back(kTrackHalfWidth, 0.0f, z);
        }
        for (int i = 0; i < kRows; ++i) {
            // Row i uses its own pair and the next one: a and b are the near left and right
            // corners, c and d the far ones. The order a, c, b and b, c, d winds both triangles so
            // that their normals point up.
            int a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    }
};

// Scenery beside the track as levels carry it: hurdles of a frame and three boards, off the
// horses' path. `count` boxes in all.
glm::vec3 sceneryPiece(int i) {
    // Four consecutive indices share a hurdle and differ only in height. Piece 5 is hurdle 1, part
    // 1, at (13, 0.8, 14). With 480 pieces the last of 120 hurdles stands at z = 486, so scenery
    // lines the whole lap.
    int hurdle = i / 4, part = i % 4;
    return {kTrackHalfWidth + 3.0f, 0.5f + 0.3f * part, 10.0f + 4.0f * hurdle};
}

// Nine lanes 2 m apart, x from -8 to 8, inside the track's half width of 10.
glm::vec3 horseStart(int i) {
    return {-8.0f + 2.0f * i, 0.0f, 5.0f};
}
glm::vec3 triggerCentre(int i) {
    return {0.0f, 1.0f, 40.0f + 60.0f * i};
}

// The scene through the engine layer.
struct OurScene {
    // The engine is handed pointers to the registry, prefs and ads, so they are declared before it
    // and destroyed after it.
    hr::Registry registry;
    hr::MemoryPrefs prefs;
    hr::ScriptedAdService ads;
    std::unique_ptr<hr::Engine> engine;
    hr::PhysicsWorld* world = nullptr;
    std::vector<hr::SceneObject*> horses;
    int steps = 0;

    explicit OurScene(int scenery) {
        hr::registerGameComponents(registry);
        engine = std::make_unique<hr::Engine>(
            hr::EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        hr::Scene& s = engine->newScene("Bench");
        world = &s.system<hr::PhysicsWorld>();
        Track t;
        hr::SceneObject& track = s.createObject("Track");
        track.setLayer(hr::Layers::nameToLayer("Ground"));
        track.addComponent<hr::MeshCollider>()->setMesh(t.vertices, t.triangles);
        for (int i = 0; i < kTriggers; ++i) {
            hr::SceneObject& o = s.createObject("Water");
            o.transform().setPosition(triggerCentre(i));
            auto* c = o.addComponent<hr::BoxCollider>();
            c->setSize({20, 2, 4});
            c->setIsTrigger(true);
        }
        hr::SceneObject* hurdle = nullptr;
        for (int i = 0; i < scenery; ++i) {
            // Index 0 always creates a parent, so hurdle is set before its first use. Each parent
            // is an extra object that the bare scene has no counterpart for.
            if (i % 4 == 0) hurdle = &s.createObject("Hurdle");
            hr::SceneObject& o = s.createObject("Piece", &hurdle->transform());
            o.transform().setPosition(sceneryPiece(i));
            o.addComponent<hr::BoxCollider>()->setSize({2, 0.2f, 0.2f});
        }
        for (int i = 0; i < kHorses; ++i) {
            hr::SceneObject& o = s.createObject("Horse");
            o.setLayer(hr::Layers::nameToLayer("Horse"));
            o.transform().setPosition(horseStart(i));
            // The raised centre leaves the object's origin at the horse's feet; BareScene::start()
            // adds the same 1 m to the body itself.
            o.addComponent<hr::CapsuleCollider>()->setCenter({0, 1, 0});
            auto* rb = o.addComponent<hr::RigidBody>();
            rb->setFreezeRotation(true);
            rb->setFriction(0.0f);
            rb->setVelocity({0, 0, kSpeed});
            horses.push_back(&o);
        }
        // One step is taken while building, outside the timed loop and not counted in steps.
        world->fixedStep(kDt);
    }
    void step() {
        // Only the positions go back; the velocities are left alone, so the horses need no new
        // push. The reset falls inside the timed step, once in 2000.
        if (++steps % kLap == 0)
            for (int i = 0; i < kHorses; ++i)
                horses[i]->transform().setPosition(horseStart(i));
        world->fixedStep(kDt);
    }
};

// What our world installs for the track's triangle seams; the bare world does the same work.
bool bareEdgeCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0, int index0,
                      const btCollisionObjectWrapper* w1, int partId1, int index1) {
    // During a mesh contact the wrapper holds the single triangle being tested while its object
    // still holds the whole mesh, so both are checked. A lone triangle shape does not pass.
    auto isMesh = [](const btCollisionObjectWrapper* w) {
        return w->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
               w->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
    };
    // The mesh can be on either side of the pair, but Bullet's adjustment wants the triangle side
    // first, so the wrappers are swapped together with the matching part and index.
    if (isMesh(w1))
        btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1, BT_TRIANGLE_CONVEX_DOUBLE_SIDED);
    else if (isMesh(w0))
        btAdjustInternalEdgeContacts(cp, w0, w1, partId0, index0, BT_TRIANGLE_CONVEX_DOUBLE_SIDED);
    return false;
}

// The same bodies built straight on Bullet, stepped with nothing around it.
struct BareScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Built on the addresses of the four members above, which must therefore be declared first.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Kept as a member because the index array below points into these vectors without copying
    // them; they must not be resized once it is built.
    Track track;
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> trackShape;
    btTriangleInfoMap edges;
    btCollisionObject trackObject;
    // Bullet takes half extents, so (10, 1, 2) matches the {20, 2, 4} size in OurScene; pieceShape
    // halves its size likewise.
    btBoxShape triggerShape{btVector3(10, 1, 2)};
    std::vector<std::unique_ptr<btCollisionObject>> triggers;
    btBoxShape pieceShape{btVector3(1, 0.1f, 0.1f)};
    std::vector<std::unique_ptr<btCollisionObject>> scenery;
    // Radius 0.5 and a 1 m cylinder make a capsule 2 m tall, whose centre is 1 m up when it stands
    // on the track.
    btCapsuleShape horseShape{0.5f, 1.0f};
    std::vector<std::unique_ptr<btRigidBody>> horses;
    int steps = 0;

    explicit BareScene(int pieces) {
        // This hook is one global for the process, not a setting of this world, and a later
        // assignment replaces it. Bullet calls it only when an object of the pair carries
        // CF_CUSTOM_MATERIAL_CALLBACK, as the track does below.
        gContactAddedCallback = bareEdgeCallback;
        world.setGravity(btVector3(0, -9.81f, 0));
        // With this off, Bullet refreshes the bounds of active objects only. The static objects
        // below are marked ISLAND_SLEEPING so that they count as inactive; otherwise all 480
        // pieces would be refreshed every step.
        world.setForceUpdateAllAabbs(false);
        // The strides rely on glm::vec3 being three packed floats and on three ints per triangle.
        arrays = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(track.triangles.size() / 3), track.triangles.data(), 3 * sizeof(int),
            static_cast<int>(track.vertices.size()), &track.vertices[0].x, 3 * sizeof(float));
        trackShape = std::make_unique<btBvhTriangleMeshShape>(arrays.get(), true, true);
        // Fills edges from the finished shape and attaches it to that shape, where the contact
        // callback looks it up.
        btGenerateInternalEdgeInfo(trackShape.get(), &edges);
        trackObject.setCollisionShape(trackShape.get());
        trackObject.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                      btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        trackObject.setActivationState(ISLAND_SLEEPING);
        world.addCollisionObject(&trackObject);
        for (int i = 0; i < kTriggers; ++i) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(&triggerShape);
            glm::vec3 c = triggerCentre(i);
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            // Overlaps are still detected, but the box does not push the horses.
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setActivationState(ISLAND_SLEEPING);
            world.addCollisionObject(o.get());
            triggers.push_back(std::move(o));
        }
        for (int i = 0; i < pieces; ++i) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(&pieceShape);
            glm::vec3 c = sceneryPiece(i);
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            // No flags are set here because a plain btCollisionObject is static from the start.
            o->setActivationState(ISLAND_SLEEPING);
            world.addCollisionObject(o.get());
            scenery.push_back(std::move(o));
        }
        for (int i = 0; i < kHorses; ++i) {
            // There is no motion state, so the start pose comes from the construction info and
            // nothing is synced back after a step.
            btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &horseShape, btVector3(0, 0, 0));
            ci.m_startWorldTransform = start(i);
            ci.m_friction = 0.0f;
            auto b = std::make_unique<btRigidBody>(ci);
            b->setAngularFactor(0.0f);
            world.addRigidBody(b.get());
            b->setLinearVelocity(btVector3(0, 0, kSpeed));
            horses.push_back(std::move(b));
        }
        // Zero substeps makes Bullet advance once by exactly kDt, with no accumulated time or
        // interpolation.
        world.stepSimulation(kDt, 0, kDt);
    }
    static btTransform start(int i) {
        glm::vec3 p = horseStart(i);
        return btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y + 1.0f, p.z));
    }
    void step() {
        if (++steps % kLap == 0)
            for (int i = 0; i < kHorses; ++i)
                horses[i]->setWorldTransform(start(i));
        world.stepSimulation(kDt, 0, kDt);
    }
};

void BM_PhysicsWorldStep(benchmark::State& state) {
    // The scene is built before the loop, so its cost is not timed; the argument is the number of
    // scenery boxes.
    OurScene s(static_cast<int>(state.range(0)));
    for (auto _ : state)
        s.step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsWorldStep)->Arg(0)->Arg(480)->Unit(benchmark::kMicrosecond);

void BM_BareBulletStep(benchmark::State& state) {
    BareScene s(static_cast<int>(state.range(0)));
    for (auto _ : state)
        s.step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareBulletStep)->Arg(0)->Arg(480)->Unit(benchmark::kMicrosecond);

// Both in one loop, each timed on its own, so the ratio compares like with like.
void BM_StepAgainstBareBullet(benchmark::State& state) {
    OurScene ours(static_cast<int>(state.range(0)));
    BareScene bare(static_cast<int>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, bareTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours.step();
        // This one reading ends our interval and starts the bare one, so no time falls between
        // them.
        auto t1 = Clock::now();
        bare.step();
        auto t2 = Clock::now();
        oursTime += t1 - t0;
        bareTime += t2 - t1;
    }
    double n = static_cast<double>(state.iterations());
    // Totals divided by the iterations give the mean microseconds per step.
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    // A ratio of totals, not a mean of per-step ratios: 30 us against 20 us reads 1.5. The floor
    // avoids dividing by zero when no bare time was recorded.
    state.counters["ratio"] = std::chrono::duration<double>(oursTime).count() /
                              std::max(1e-12, std::chrono::duration<double>(bareTime).count());
}
// The benchmark's own time column covers both steps together; the counters hold the separate
// figures.
BENCHMARK(BM_StepAgainstBareBullet)->Arg(0)->Arg(480)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
