// What the ghost costs a frame, set against the frame it rides in, in the same run.
//
// A best run of level 10 is raced first (autopilot, kept in a temporary folder beside a store).
// Then the same level is raced twice more and ten seconds of whole frames are timed in each: once
// with ghosts off, once with the ghost riding the best run. The ghost's own work (placing it from
// the stored poses, its animator parameters, the gap to it on the HUD) is also timed alone, called
// many times within the very same frames.
//   frame_us         a whole frame of the race
//   ghost_us         the ghost's own work a frame
//   ghost_share      ghost_us / frame_us
// A ghost re-simulated in a hidden second world would cost a second race frame (physics, crowd,
// every hook of the level) on top: frame_us is that figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "BenchRace.h"
#include "race/GhostRider.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 9;
constexpr int kWarmFrames = 8 * 60;   // countdown and the first strides
constexpr int kTimedFrames = 10 * 60; // ten seconds of racing
constexpr int kGhostCalls = 50;       // the ghost's work, repeated to rise above the clock's grain

const fs::path& saveDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("hr-bench-ghost-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Level 10 with its own three rivals, replays kept in the benchmark's folder, ghosts on or off.
struct Race : bench::Race {
    explicit Race(bool ghosts)
        : bench::Race(kLevel, 3, [ghosts](bench::Race& r) {
              r.engine->setSaveDirectory(saveDir().string());
              r.prefs.setInt(hr::GhostRider::kSettingKey, ghosts ? 1 : 0);
          }) {}
};

// The best run the ghost rides: one whole race, won and kept.
void keepBestRun() {
    static bool kept = false;
    if (kept) return;
    Race race(false);
    for (int f = 0; f < 300 * 60 && !race.over(); ++f)
        race.frame();
    for (int f = 0; f < 60; ++f)
        race.frame();
    kept = true;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_RaceFrameWithGhost(benchmark::State& state) {
    const bool ghost = state.range(0) != 0;
    keepBestRun();
    double frameTotal = 0.0, ghostTotal = 0.0;
    int64_t frames = 0;
    bool riding = false;
    for (auto _ : state) {
        state.PauseTiming();
        Race race(ghost);
        for (int f = 0; f < kWarmFrames; ++f)
            race.frame();
        hr::GhostRider* rider = race.engine->scene().findComponent<hr::GhostRider>();
        riding = rider && rider->riding();
        state.ResumeTiming();

        for (int f = 0; f < kTimedFrames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            race.frame();
            auto t1 = std::chrono::steady_clock::now();
            frameTotal += seconds(t1 - t0);
            if (riding) {
                for (int i = 0; i < kGhostCalls; ++i)
                    rider->onLateFrame();
                ghostTotal += seconds(std::chrono::steady_clock::now() - t1) / kGhostCalls;
            }
        }
        frames += kTimedFrames;
    }
    if (ghost && !riding) state.SkipWithError("no ghost rode: the best run was not kept");
    state.counters["ghost"] = ghost ? 1 : 0;
    state.counters["frame_us"] = frameTotal / double(frames) * 1e6;
    state.counters["ghost_us"] = ghostTotal / double(frames) * 1e6;
    state.counters["ghost_share"] = frameTotal > 0.0 ? ghostTotal / frameTotal : 0.0;
}
BENCHMARK(BM_RaceFrameWithGhost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(saveDir(), ec);
    return 0;
}
