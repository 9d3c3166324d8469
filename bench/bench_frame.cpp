// Frame cost of the gameplay scene, headless, at the fixed 1/60 s frame.
#include <benchmark/benchmark.h>

#include "app/GameComponents.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"

namespace {

struct Game {
    hr::Registry registry;
    hr::MemoryPrefs prefs;
    hr::ScriptedAdService ads;
    std::unique_ptr<hr::Engine> engine;
    explicit Game(int level) {
        hr::registerGameComponents(registry);
        engine = std::make_unique<hr::Engine>(hr::EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        hr::PlayerPrefsManager::setCurrentLevel(level);
        engine->scenes().loadNow("GamePlay");
    }
};

void BM_GamePlayFrame(benchmark::State& state) {
    Game g(static_cast<int>(state.range(0)));
    g.engine->frameSeconds(1.0 / 60.0);
    for (auto _ : state) {
        g.engine->frameSeconds(1.0 / 60.0);
        // Keep the race clock running for the whole measurement.
        if (auto* gm = hr::GameManager::inst.get()) {
            gm->time = true;
            gm->timeleft = 1000.0f;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GamePlayFrame)->Arg(0)->Arg(10)->Arg(19)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
