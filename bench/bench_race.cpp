// A whole race headless (level 10 with 8 rivals), ridden by the autopilot, from loading the scene
// to the end panel as the headless runner plays it; the frame benchmark gives the per-frame view.
//   simulated_per_wall  simulated seconds per wall-clock second (the budget: >= 300), measured
//                       with a steady clock around the whole race, load included;
//   load_ms             of that, loading the scene;
//   simulated_s         simulated seconds of one race (what instruction counts are divided by);
//   slowest_m           the shortest distance any rival ran (all of them must run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "BenchRace.h"

namespace {

void BM_WholeRace(benchmark::State& state) {
    const int rivals = static_cast<int>(state.range(0));
    double simulated = 0.0, wall = 0.0, loading = 0.0;
    float slowest = 1e9f;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bench::Race race(9, rivals);
        auto t1 = std::chrono::steady_clock::now();
        int frames = 0;
        for (; frames < 200 * 60 && !race.over(); ++frames) {
            race.frame();
            if (frames == 0) race.markDistances(); // the rivals exist from the first frame on
        }
        auto t2 = std::chrono::steady_clock::now();
        state.PauseTiming();
        if (race.spawnedRivals() != rivals) {
            state.ResumeTiming(); // a skip must come with the timer running
            state.SkipWithError("not every rival was spawned");
            break;
        }
        for (float d : race.distancesRun())
            slowest = std::min(slowest, d);
        state.ResumeTiming();
        loading += std::chrono::duration<double>(t1 - t0).count();
        wall += std::chrono::duration<double>(t2 - t0).count();
        simulated += frames * bench::kFrame;
    }
    if (slowest < 10.0f) state.SkipWithError("a rival did not run (slowest_m < 10)");
    state.counters["simulated_per_wall"] = wall > 0.0 ? simulated / wall : 0.0;
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["load_ms"] = loading / static_cast<double>(state.iterations()) * 1e3;
    state.counters["rivals"] = rivals;
    state.counters["slowest_m"] = slowest;
}
BENCHMARK(BM_WholeRace)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
