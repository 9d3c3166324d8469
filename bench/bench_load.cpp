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
// Each iteration also loads the level a third time with its JSON read as text instead of from the
// build's baked/content.bin: json_load_ms, and pack_speedup = json_load_ms / load_ms.
//
// BM_HeadlessFirstFrame: the real program from its start: `horserace race --level 9 --max-seconds
// 0.017 --stats` spawned, timed from just before the spawn to the end of its first frame (the
// monotonic clock it prints) and to its exit. The same run spawns /bin/true as the floor that
// starting any program costs. Counters: first_frame_ms (the reported time), cpu_ms (the child's
// CPU time to its first frame), exit_ms, floor_ms, peak_rss_mib, budget_ms. With
// HR_BASELINE_HORSERACE naming another build's program, each iteration runs that one too, the same
// way: baseline_exit_ms against exit_ms, and baseline_first_frame_ms and baseline_cpu_ms when it
// reports its first frame (a build older than --stats does not).
//
// BM_SplashToMenu: from a new engine to the main menu in place, headless, as a returning player
// (the first-run notice waits for a click). Counters: menu_ms, frames, parsed_files, budget_ms.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/AdService.h"
#include "platform/BakedContent.h"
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

// One gameplay load at `level` (1-based) in a fresh engine; the mesh from its file or baked; the
// JSON from the pack when `pack` is set.
LoadTimes loadGameplay(const Registry& registry, int level, bool bakedFile, bool pack,
                       benchmark::State& state) {
    Session s(registry);
    if (pack)
        s.engine->resources().useBakedContent(
            std::make_shared<BakedContent>(HR_BAKED_CONTENT), [&state](const std::string& line, bool) {
                state.SkipWithError(("not read from the pack: " + line).c_str());
            });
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
    double file = 0.0, nav = 0.0, frame0 = 0.0, baked = 0.0, json = 0.0;
    for (auto _ : state) {
        LoadTimes a = loadGameplay(registry, level, true, true, state);
        LoadTimes b = loadGameplay(registry, level, false, true, state);
        LoadTimes c = loadGameplay(registry, level, true, false, state);
        json += c.total;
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
    state.counters["json_load_ms"] = json / n;
    state.counters["pack_speedup"] = file > 0.0 ? json / file : 0.0;
    state.counters["budget_ms"] = 30.0;
}
BENCHMARK(BM_GameplayLoad)
    ->Arg(1)
    ->Arg(10)
    ->Arg(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Spawned {
    bool ok = false;
    std::string output; // stdout and stderr together
    double startMs = 0.0, exitMs = 0.0;
    double peakRssMiB = 0.0;
};

// Runs `argv` to its end with its output in a pipe.
Spawned spawnAndWait(const std::vector<std::string>& argv) {
    Spawned r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    r.startMs = monotonicMs();
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned == 0) {
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            r.output.append(buf, size_t(n));
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        r.exitMs = monotonicMs();
        r.peakRssMiB = double(ru.ru_maxrss) / 1024.0;
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(fds[0]);
    return r;
}

// One start of `program`: its first frame as it reports it (`--stats`), in ms from the spawn.
struct FirstFrame {
    bool ok = false, reported = false;
    double firstMs = 0.0, cpuMs = 0.0, exitMs = 0.0, rssMiB = 0.0;
    std::string output;
};

FirstFrame firstFrameOf(const char* program) {
    Spawned r = spawnAndWait({program, "race", "--level", "9", "--max-seconds", "0.017", "--stats"});
    FirstFrame f;
    f.ok = r.ok;
    f.output = r.output;
    f.exitMs = r.exitMs - r.startMs;
    f.rssMiB = r.peakRssMiB;
    long long mono = 0;
    double rssReported = 0.0;
    const size_t at = r.output.find("start-up: first frame done after ");
    f.reported =
        at != std::string::npos &&
        std::sscanf(r.output.c_str() + at,
                    "start-up: first frame done after %lf ms CPU, peak RSS %lf MiB, monotonic %lld ns",
                    &f.cpuMs, &rssReported, &mono) == 3;
    if (f.reported) f.firstMs = double(mono) / 1e6 - r.startMs;
    return f;
}

void BM_HeadlessFirstFrame(benchmark::State& state) {
    double first = 0.0, cpu = 0.0, exit = 0.0, floor = 0.0, rss = 0.0;
    double baseline = 0.0, baselineFirst = 0.0, baselineCpu = 0.0;
    bool baselineReports = true;
    const char* baselineProgram = std::getenv("HR_BASELINE_HORSERACE");
    for (auto _ : state) {
        if (baselineProgram) {
            const FirstFrame b = firstFrameOf(baselineProgram);
            if (!b.ok) {
                state.SkipWithError("the baseline program failed");
                break;
            }
            baseline += b.exitMs;
            baselineReports = baselineReports && b.reported;
            baselineFirst += b.firstMs;
            baselineCpu += b.cpuMs;
        }
        Spawned f = spawnAndWait({"/bin/true"});
        const FirstFrame r = firstFrameOf(HR_HORSERACE_EXE);
        if (!f.ok || !r.ok || !r.reported) {
            state.SkipWithError(("the race did not report its first frame: " + r.output).c_str());
            break;
        }
        first += r.firstMs;
        cpu += r.cpuMs;
        exit += r.exitMs;
        floor += f.exitMs - f.startMs;
        rss = std::max(rss, r.rssMiB);
        state.SetIterationTime(r.firstMs / 1000.0);
    }
    const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["first_frame_ms"] = first / n;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["exit_ms"] = exit / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["peak_rss_mib"] = rss;
    if (baselineProgram) {
        state.counters["baseline_exit_ms"] = baseline / n;
        // A baseline older than --stats is timed to its exit only.
        if (baselineReports) {
            state.counters["baseline_first_frame_ms"] = baselineFirst / n;
            state.counters["baseline_cpu_ms"] = baselineCpu / n;
        }
    }
    state.counters["budget_ms"] = 15.0;
}
BENCHMARK(BM_HeadlessFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
