// Cost of the navigation step on a 1 km x 20 m track: NavigationSystem::navigate() with 1 to 64
// rival horses, against a bare DetourCrowd of the same agents on the same mesh, built directly
// with the same crowd settings and walking the same way: the whole route planned once with
// findPath, the crowd given legs of NavigationSystem::kLegPolys polygons, the next leg issued when
// the corridor is down to half of one (a crowd handed the whole corridor costs several times
// more and would compare different work). The bare side's time is its dtCrowd::update, its path
// planning and its leg hand-overs. Both run in lockstep in one loop, so both see the same phase
// of the race (path requests after a start, then running). Counters:
//   nav_us / bare_us   mean cost of one step
//   nav_per_agent_us   nav_us / agents (flat when the cost grows linearly)
//   ratio              nav_us / bare_us
// The bake of the track is measured on its own (BM_BakeTrack).
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/NavAgent.h"
#include "platform/NavMesh.h"
#include "platform/NavSurface.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "session/GameComponents.h"

namespace {

using namespace hr;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kSpeed = 7.0f;
constexpr float kAccel = 8.0f;
constexpr int kFramesPerLeg = 3600; // a minute of racing, then everyone starts again

struct TrackScene {
    Registry registry;
    MemoryPrefs prefs;
    ScriptedAdService ads;
    std::unique_ptr<Engine> engine;
    std::vector<NavAgent*> agents;
    std::vector<glm::vec3> starts, goals;

    explicit TrackScene(int n) {
        registerGameComponents(registry);
        engine = std::make_unique<Engine>(EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        Scene& s = engine->newScene("Bench");
        SceneObject& track = s.createObject("Track");
        track.transform().setPosition({0, -0.5f, 0});
        track.addComponent<NavSurface>()->setBox({20, 1, 1000});
        // Eight abreast, rows 3 m apart, as at a start.
        for (int i = 0; i < n; ++i) {
            const int row = i / 8;
            glm::vec3 at(-7.0f + 2.0f * (i % 8), 0, -490.0f + 3.0f * row);
            starts.push_back(at);
            goals.push_back({at.x, 0, 490.0f});
            SceneObject& o = s.createObject("Rival" + std::to_string(i));
            o.transform().setPosition(at);
            auto* a = o.addComponent<NavAgent>();
            a->speed = kSpeed;
            a->acceleration = kAccel;
            agents.push_back(a);
        }
        nav().bake();
        start();
    }
    NavigationSystem& nav() { return engine->scene().system<NavigationSystem>(); }
    void start() {
        for (size_t i = 0; i < agents.size(); ++i) {
            agents[i]->warp(starts[i]);
            agents[i]->setDestination(goals[i]);
        }
    }
};

// The same agents in a crowd of their own on the scene's mesh, with nothing of ours around it.
struct BareCrowd {
    static constexpr int kLeg = NavigationSystem::kLegPolys;
    static constexpr int kMaxRoute = 2048;
    struct Route {
        std::vector<dtPolyRef> polys;
        int waypoint = -1;
    };
    dtCrowd* crowd = dtAllocCrowd();
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    std::vector<glm::vec3> starts, goals;
    std::vector<Route> routes;
    std::vector<dtPolyRef> scratch = std::vector<dtPolyRef>(kMaxRoute);
    bool planPending = false;

    BareCrowd(NavigationSystem& nav, const std::vector<glm::vec3>& s, const std::vector<glm::vec3>& g)
        : starts(s), goals(g), routes(s.size()) {
        crowd->init(64, NavigationSystem::crowdMaxAgentRadius(nav.settings()), nav.detourMesh());
        NavigationSystem::configureCrowd(*crowd);
        query->init(nav.detourMesh(), 2048);
        dtCrowdAgentParams p;
        NavigationSystem::fillAgentParams(p, 0.6f, 2.0f, kSpeed, kAccel);
        for (auto& at : starts)
            crowd->addAgent(&at.x, &p);
        start();
    }
    ~BareCrowd() {
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
    }
    // Back to the start; the routes are planned in the next step, as the game plans them.
    void start() {
        dtCrowdAgentParams p;
        NavigationSystem::fillAgentParams(p, 0.6f, 2.0f, kSpeed, kAccel);
        for (size_t i = 0; i < starts.size(); ++i) {
            crowd->removeAgent(static_cast<int>(i));
            crowd->addAgent(&starts[i].x, &p);
        }
        planPending = true;
    }
    dtPolyRef nearest(const glm::vec3& at, float* point) {
        dtPolyRef ref = 0;
        query->findNearestPoly(&at.x, crowd->getQueryHalfExtents(), crowd->getFilter(0), &ref, point);
        return ref;
    }
    void issue(int i, int waypoint) {
        Route& r = routes[static_cast<size_t>(i)];
        float p[3];
        r.waypoint = waypoint;
        query->closestPointOnPoly(r.polys[static_cast<size_t>(waypoint)], &goals[static_cast<size_t>(i)].x, p,
                                  nullptr);
        crowd->requestMoveTarget(i, r.polys[static_cast<size_t>(waypoint)], p);
    }
    void plan() {
        for (size_t i = 0; i < starts.size(); ++i) {
            float from[3], to[3];
            dtPolyRef a = nearest(starts[i], from), b = nearest(goals[i], to);
            int n = 0;
            query->findPath(a, b, from, to, crowd->getFilter(0), scratch.data(), &n, kMaxRoute);
            Route& r = routes[i];
            r.polys.assign(scratch.begin(), scratch.begin() + n);
            r.waypoint = -1;
            if (n > kLeg)
                issue(static_cast<int>(i), kLeg - 1);
            else
                crowd->requestMoveTarget(static_cast<int>(i), b, to);
        }
        planPending = false;
    }
    // When an agent's corridor is down to half a leg, its target moves half a leg on; the last
    // leg targets the goal itself.
    void advance() {
        for (size_t i = 0; i < routes.size(); ++i) {
            Route& r = routes[i];
            const dtCrowdAgent* ag = crowd->getAgent(static_cast<int>(i));
            if (r.waypoint < 0 || ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
            if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() > kLeg / 2)
                continue;
            int next = r.waypoint + kLeg / 2;
            if (next >= static_cast<int>(r.polys.size()) - 1) {
                r.waypoint = -1;
                float to[3];
                dtPolyRef b = nearest(goals[i], to);
                crowd->requestMoveTarget(static_cast<int>(i), b, to);
            } else {
                issue(static_cast<int>(i), next);
            }
        }
    }
    void step(float dt) {
        if (planPending) plan();
        crowd->update(dt, nullptr);
        advance();
    }
};

void BM_NavigateVsBareCrowd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TrackScene scene(n);
    NavigationSystem& nav = scene.nav();
    BareCrowd bare(nav, scene.starts, scene.goals);
    using Clock = std::chrono::steady_clock;
    double navSeconds = 0.0, bareSeconds = 0.0;
    int64_t steps = 0;
    int frame = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        nav.navigate(kDt);
        auto t1 = Clock::now();
        bare.step(kDt);
        auto t2 = Clock::now();
        double navS = std::chrono::duration<double>(t1 - t0).count();
        navSeconds += navS;
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++steps;
        state.SetIterationTime(navS);
        if (++frame == kFramesPerLeg) {
            frame = 0;
            scene.start();
            bare.start();
        }
    }
    double navUs = navSeconds / double(steps) * 1e6, bareUs = bareSeconds / double(steps) * 1e6;
    state.counters["agents"] = n;
    state.counters["nav_us"] = navUs;
    state.counters["bare_us"] = bareUs;
    state.counters["nav_per_agent_us"] = navUs / n;
    state.counters["ratio"] = bareUs > 0 ? navUs / bareUs : 0.0;
    // Both crowds did the work: every horse of each ran well down the track (z starts near -490).
    float oursLast = 1e9f, bareLast = 1e9f;
    for (auto* a : scene.agents)
        oursLast = std::min(oursLast, a->transform().position().z);
    for (int i = 0; i < bare.crowd->getAgentCount(); ++i)
        if (bare.crowd->getAgent(i)->active) bareLast = std::min(bareLast, bare.crowd->getAgent(i)->npos[2]);
    // Ten seconds in, every horse of both has covered more than ten metres (starts lie at z >= -490
    // in rows 3 m apart, so the last row starts near -490 + 3 * (n / 8)).
    const int lastRow = (n - 1) / 8;
    float startZ = -490.0f + 3.0f * static_cast<float>(lastRow);
    if (n > 0 && frame >= 600 && (oursLast < startZ + 10.0f || bareLast < startZ + 10.0f))
        state.SkipWithError("a horse did not run");
    state.counters["last_z"] = oursLast;
    state.counters["bare_last_z"] = bareLast;
}
BENCHMARK(BM_NavigateVsBareCrowd)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_BakeTrack(benchmark::State& state) {
    int polys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<TrackScene>(0);
        scene->engine->newScene("Fresh"); // a scene without a mesh
        Scene& s = scene->engine->scene();
        SceneObject& track = s.createObject("Track");
        track.transform().setPosition({0, -0.5f, 0});
        track.addComponent<NavSurface>()->setBox({20, 1, 1000});
        NavigationSystem& nav = s.system<NavigationSystem>();
        state.ResumeTiming();
        nav.bake();
        polys = nav.polygonCount();
    }
    state.counters["polygons"] = polys;
}
BENCHMARK(BM_BakeTrack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
