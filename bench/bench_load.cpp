// Load times. Each iteration starts a fresh engine (nothing parsed or baked yet) outside the timing.
//
// BM_GameplayLoad/N: the gameplay scene at level N (1, 10 and 20: the smallest, a middle and the
// largest level file): read, parse, assemble, the navigation mesh ready, and the scene's first
// frame, where the player's horse and the rivals are spawned (the dearest frame of a race, so it
// counts as part of the load). Every iteration loads
// the level twice, once reading the mesh baked with the content (content/Levels/LevelN.nav) and
// once baking it with Recast as the scene loads (baked files off), so both figures come from the
// same run. The reported time is the first. Counters:
//   load_ms       with the baked file (the game's path)
//   bake_load_ms  baking at load instead
//   nav_ms        of load_ms, reading and installing the mesh
//   frame0_ms     of load_ms, the first frame (spawns)
//   speedup       bake_load_ms / load_ms
//   budget_ms     the target for load_ms
//
// BM_SplashToMenu: from a new engine to the main menu in place, headless, as a returning player
// (the first-run notice waits for a click). Counters: menu_ms, frames, parsed_files, budget_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/NavMesh.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/PlayerPrefsManager.h"
#include "session/GameComponents.h"

namespace {

using namespace hr;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Session {
    MemoryPrefs prefs;
    ScriptedAdService ads;
    std::unique_ptr<Engine> engine;
    explicit Session(const Registry& registry) {
        engine = std::make_unique<Engine>(EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
    }
};

struct LoadTimes {
    double total = 0.0, nav = 0.0, frame0 = 0.0;
};

// One gameplay load at `level` (1-based) in a fresh engine; the mesh from its file or baked.
LoadTimes loadGameplay(const Registry& registry, int level, bool bakedFile, benchmark::State& state) {
    Session s(registry);
    PlayerPrefsManager::setCurrentLevel(level - 1);
    auto start = Clock::now();
    s.engine->scenes().loadNow("GamePlay");
    auto navStart = Clock::now();
    NavigationSystem& nav = s.engine->scene().system<NavigationSystem>();
    nav.setBakedFilesEnabled(bakedFile);
    bool ready = nav.ensureBaked();
    double navMs = msSince(navStart);
    auto frameStart = Clock::now();
    s.engine->frameSeconds(1.0 / 60.0);
    LoadTimes t{msSince(start), navMs, msSince(frameStart)};
    if (!ready || nav.bakedFileLoads() != (bakedFile ? 1 : 0) || s.engine->contentErrors() > 0)
        state.SkipWithError("the level did not load as expected (stale navigation file?)");
    EnemySpwaner* spawner = EnemySpwaner::inst.get();
    if (!spawner || spawner->enemyClone.empty() || spawner->enemyClone.size() != spawner->enemy.size())
        state.SkipWithError("the first frame did not spawn the rivals");
    return t;
}

void BM_GameplayLoad(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    Registry registry;
    registerGameComponents(registry);
    double file = 0.0, nav = 0.0, frame0 = 0.0, baked = 0.0;
    for (auto _ : state) {
        LoadTimes a = loadGameplay(registry, level, true, state);
        LoadTimes b = loadGameplay(registry, level, false, state);
        file += a.total;
        nav += a.nav;
        frame0 += a.frame0;
        baked += b.total;
        state.SetIterationTime(a.total / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = file / n;
    state.counters["bake_load_ms"] = baked / n;
    state.counters["nav_ms"] = nav / n;
    state.counters["frame0_ms"] = frame0 / n;
    state.counters["speedup"] = file > 0.0 ? baked / file : 0.0;
    state.counters["budget_ms"] = 30.0;
}
BENCHMARK(BM_GameplayLoad)
    ->Arg(1)
    ->Arg(10)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_SplashToMenu(benchmark::State& state) {
    Registry registry;
    registerGameComponents(registry);
    double total = 0.0;
    int frames = 0;
    size_t parsed = 0;
    for (auto _ : state) {
        MemoryPrefs prefs;
        prefs.setInt(PrefKeys::kPrivacy, 1); // the notice was confirmed on an earlier run
        ScriptedAdService ads;
        auto start = Clock::now();
        Engine engine(EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        engine.scenes().loadNow("Splash");
        frames = 0;
        while (engine.scene().name() != "MainMenu" && frames < 600) {
            engine.frameSeconds(1.0 / 60.0);
            ++frames;
        }
        double ms = msSince(start);
        if (engine.scene().name() != "MainMenu") state.SkipWithError("the main menu never came");
        parsed = engine.resources().parsedFileCount();
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["menu_ms"] = total / static_cast<double>(state.iterations());
    state.counters["frames"] = frames;
    state.counters["parsed_files"] = static_cast<double>(parsed);
    state.counters["budget_ms"] = 300.0;
}
BENCHMARK(BM_SplashToMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
