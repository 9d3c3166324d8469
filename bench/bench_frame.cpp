// Frame cost of the gameplay scene during a race, set against the bare libraries in the same run.
//
// Each case loads level 10 with N rivals (the level's own three, repeated on extra start points
// behind), lets the autopilot ride until every horse is running, and then times ten seconds of
// whole frames: every hook, physics with its sync and contact hooks, navigation, animation,
// routines and the autopilot's input. A probe on the engine times, within those same frames, the
// calls into Bullet's step and DetourCrowd's update, i.e. what the bare libraries cost for the
// very same bodies and agents in the very same motion.
//   frame_us  a whole frame;  bare_us  Bullet's step and the crowd update in it;
//   ratio     frame / bare, the budgeted figure;
//   query_us  the game's casts (ground probe, capsule sweeps) and Detour point and path queries,
//             which are library work too; ratio_with_queries sets the frame against both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "session/Autopilot.h"
#include "session/GameComponents.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/LibraryProbe.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kWarmFrames = 8 * 60;  // countdown (~5.7 s) and the first strides
constexpr int kTimedFrames = 10 * 60; // ten seconds of racing

struct Race {
    hr::Registry registry;
    hr::MemoryPrefs prefs;
    hr::ScriptedAdService ads;
    std::unique_ptr<hr::Engine> engine;
    std::unique_ptr<hr::Autopilot> pilot;

    Race(int level, int rivals) {
        hr::registerGameComponents(registry);
        engine = std::make_unique<hr::Engine>(hr::EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        hr::PlayerPrefsManager::setCurrentLevel(level);
        engine->scenes().loadNow("GamePlay");
        hr::EnemySpwaner* sp = hr::EnemySpwaner::inst.get();
        size_t base = sp->enemy.size();
        for (int i = static_cast<int>(base); i < rivals; ++i) {
            hr::SceneObject& p = engine->scene().createObject("ExtraStart" + std::to_string(i));
            p.transform().setPosition({(i % 4 - 1.5f) * 3.0f, 0.0f, -4.0f - 3.0f * (i / 4)});
            sp->enemy.push_back(sp->enemy[i % base]);
            sp->spwanPoints.push_back(hr::Ref<hr::Transform>(&p.transform()));
        }
        sp->enemy.resize(rivals);
        pilot = std::make_unique<hr::Autopilot>(*engine);
        for (int f = 0; f < kWarmFrames; ++f) frame();
    }
    void frame() {
        pilot->beforeFrame();
        engine->frameSeconds(kFrame);
    }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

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
    double frameTotal = 0.0, bareTotal = 0.0, queryTotal = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Race race(9, rivals);
        ClockProbe probe;
        race.engine->setLibraryProbe(&probe);
        state.ResumeTiming();

        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kTimedFrames; ++f) race.frame();
        auto t1 = std::chrono::steady_clock::now();
        race.engine->setLibraryProbe(nullptr);

        frameTotal += seconds(t1 - t0);
        bareTotal += seconds(probe.steps);
        queryTotal += seconds(probe.queries);
        frames += kTimedFrames;
    }
    state.counters["rivals"] = rivals;
    state.counters["frame_us"] = frameTotal / static_cast<double>(frames) * 1e6;
    state.counters["bare_us"] = bareTotal / static_cast<double>(frames) * 1e6;
    state.counters["query_us"] = queryTotal / static_cast<double>(frames) * 1e6;
    state.counters["ratio"] = bareTotal > 0.0 ? frameTotal / bareTotal : 0.0;
    // The same, counting the game's own casts and navigation queries as library time too.
    state.counters["ratio_with_queries"] =
        bareTotal + queryTotal > 0.0 ? frameTotal / (bareTotal + queryTotal) : 0.0;
}
BENCHMARK(BM_RaceFrameVsBareLibraries)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
