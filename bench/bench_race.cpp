// A whole race headless (level 10 with 8 rivals), ridden by the autopilot, reported as simulated
// seconds per wall second; the frame benchmark gives the per-frame view.
#include <benchmark/benchmark.h>

#include <chrono>

#include "session/Autopilot.h"
#include "session/GameComponents.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"

namespace {

void BM_WholeRace(benchmark::State& state) {
    const int rivals = static_cast<int>(state.range(0));
    double simulated = 0.0, loading = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        hr::Registry registry;
        hr::registerGameComponents(registry);
        hr::MemoryPrefs prefs;
        hr::ScriptedAdService ads;
        hr::Engine engine(hr::EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        hr::PlayerPrefsManager::setCurrentLevel(9);
        engine.scenes().loadNow("GamePlay");
        // More rivals than the scene lists: repeat its templates on extra start points behind.
        hr::EnemySpwaner* sp = hr::EnemySpwaner::inst.get();
        size_t base = sp->enemy.size();
        for (int i = static_cast<int>(base); i < rivals; ++i) {
            hr::SceneObject& p = engine.scene().createObject("ExtraStart" + std::to_string(i));
            p.transform().setPosition({(i % 4 - 1.5f) * 3.0f, 0.0f, -4.0f - 3.0f * (i / 4)});
            sp->enemy.push_back(sp->enemy[i % base]);
            sp->spwanPoints.push_back(hr::Ref<hr::Transform>(&p.transform()));
        }
        sp->enemy.resize(rivals);
        loading += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        hr::Autopilot pilot(engine);
        int frames = 0;
        for (; frames < 200 * 60; ++frames) {
            pilot.beforeFrame();
            engine.frameSeconds(1.0 / 60.0);
            hr::GameManager* gm = hr::GameManager::inst.get();
            if (gm->levelCompletePanel->activeSelf() || gm->levelFailedPanel->activeSelf()) break;
        }
        simulated += frames / 60.0;
    }
    // The whole race from loading the scene to the end panel, as the headless runner reports it.
    state.counters["simulated_per_wall"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["load_ms"] = loading / static_cast<double>(state.iterations()) * 1e3;
    state.counters["rivals"] = rivals;
}
BENCHMARK(BM_WholeRace)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
