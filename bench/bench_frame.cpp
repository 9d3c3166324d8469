// Frame cost of the gameplay scene during a race, set against the bare libraries in the same run.
//
// Each case loads level 10 with N rivals (the level's own three, repeated on extra start points
// on the opening straight, see BenchRace.h), lets the autopilot ride until every horse is running,
// and then times ten seconds of whole frames: every hook, physics with its sync and contact hooks,
// navigation, animation and routines. The autopilot (the stand-in for a player's hands) runs
// before each frame and is timed apart. A probe on the engine times, within those same frames,
// the calls into Bullet's step and DetourCrowd's update, i.e. what the bare libraries cost for the
// very same bodies and agents in the very same motion.
//   frame_us     a whole frame;  bare_us  Bullet's step and the crowd update in it;
//   ratio        frame / bare, the budgeted figure;
//   query_us     the game's casts (capsule sweeps, ledge rays) and Detour point and path queries,
//                which are library work too; ratio_with_queries sets the frame against both;
//   autopilot_us the autopilot before each frame, not part of frame_us;
//   slowest_m    the shortest distance any rival covered in the timed frames: the case fails
//                unless every rival ran (a standing horse costs less than a running one).
// Under callgrind with --collect-atstart=no, instructions are collected in exactly the frames that
// are timed (not the loading, the countdown or the autopilot), so the counts and the times measure
// the same work.
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define HR_COLLECT_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#else
#define HR_COLLECT_TOGGLE() ((void)0)
#endif

#include <algorithm>
#include <chrono>

#include "BenchRace.h"
#include "platform/LibraryProbe.h"

namespace {

constexpr int kWarmFrames = 8 * 60;   // countdown (~5.7 s) and the first strides
constexpr int kTimedFrames = 10 * 60; // ten seconds of racing

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct ClockProbe : hr::LibraryProbe {
    std::chrono::steady_clock::time_point entered;
    hr::LibraryCall call = hr::LibraryCall::Step;
    int depth = 0; // a query made from inside another library call is already counted
    std::chrono::steady_clock::duration steps{}, queries{};
    void enter(hr::LibraryCall c) override {
        if (depth++ > 0) return;
        call = c;
        entered = std::chrono::steady_clock::now();
    }
    void leave() override {
        if (--depth > 0) return;
        (call == hr::LibraryCall::Step ? steps : queries) += std::chrono::steady_clock::now() - entered;
    }
};

void BM_RaceFrameVsBareLibraries(benchmark::State& state) {
    const int rivals = static_cast<int>(state.range(0));
    double frameTotal = 0.0, bareTotal = 0.0, queryTotal = 0.0, pilotTotal = 0.0;
    int64_t frames = 0;
    float slowest = 1e9f;
    for (auto _ : state) {
        state.PauseTiming();
        bench::Race race(9, rivals);
        for (int f = 0; f < kWarmFrames; ++f)
            race.frame();
        if (race.spawnedRivals() != rivals) {
            state.ResumeTiming(); // a skip must come with the timer running
            state.SkipWithError("not every rival was spawned");
            break;
        }
        race.markDistances();
        ClockProbe probe;
        race.engine->setLibraryProbe(&probe);
        state.ResumeTiming();

        for (int f = 0; f < kTimedFrames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            race.pilot->beforeFrame();
            auto t1 = std::chrono::steady_clock::now();
            HR_COLLECT_TOGGLE();
            race.engine->frameSeconds(bench::kFrame);
            HR_COLLECT_TOGGLE();
            auto t2 = std::chrono::steady_clock::now();
            pilotTotal += seconds(t1 - t0);
            frameTotal += seconds(t2 - t1);
        }
        race.engine->setLibraryProbe(nullptr);

        state.PauseTiming();
        for (float d : race.distancesRun())
            slowest = std::min(slowest, d);
        state.ResumeTiming();
        bareTotal += seconds(probe.steps);
        queryTotal += seconds(probe.queries);
        frames += kTimedFrames;
    }
    // Ten seconds at a gallop cover well over ten metres; less means a horse stood or was stuck.
    if (slowest < 10.0f) state.SkipWithError("a rival did not run (slowest_m < 10)");
    state.counters["slowest_m"] = slowest;
    state.counters["autopilot_us"] = pilotTotal / static_cast<double>(frames) * 1e6;
    state.counters["rivals"] = rivals;
    state.counters["frame_us"] = frameTotal / static_cast<double>(frames) * 1e6;
    state.counters["bare_us"] = bareTotal / static_cast<double>(frames) * 1e6;
    state.counters["query_us"] = queryTotal / static_cast<double>(frames) * 1e6;
    state.counters["ratio"] = bareTotal > 0.0 ? frameTotal / bareTotal : 0.0;
    // The same, counting the game's own casts and navigation queries as library time too.
    state.counters["ratio_with_queries"] =
        bareTotal + queryTotal > 0.0 ? frameTotal / (bareTotal + queryTotal) : 0.0;
}
BENCHMARK(BM_RaceFrameVsBareLibraries)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
