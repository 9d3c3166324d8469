#include "app/RaceCommand.h"

#include <sys/resource.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/HeadlessPlayer.h"
#include "app/RaceObserver.h"
#include "platform/LoadError.h"
#include "platform/TextEscape.h"
#include "race/PlayerPrefsManager.h"
#include "race/ReplayKeeper.h"
#include "session/GameSession.h"
#include "session/ReplayDriver.h"

namespace hr {

namespace {

// The real time the race's frames add up to. Frames of the headless 1/60 s are counted and
// multiplied, as the report always did, so its figure stays the same to the last digit.
double simulatedSeconds(const SceneRecording& r) {
    const int64_t headless = Clock::toTicks(1.0 / 60.0);
    uint64_t frames = r.frameCount();
    if (r.totalTicks() == int64_t(frames) * headless) return double(frames) * (1.0 / 60.0);
    return double(r.totalTicks()) / Clock::kTicksPerSecond;
}

// --stats: the first frame's end as CPU time since the process started and as the monotonic clock
// (a parent that read the same clock just before starting this process gets the wall time).
void printFirstFrameStats() {
    timespec cpu{}, mono{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::fprintf(stderr,
                 "start-up: first frame done after %.2f ms CPU, peak RSS %.1f MiB, monotonic %lld ns\n",
                 double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, double(self.ru_maxrss) / 1024.0,
                 (long long)mono.tv_sec * 1000000000LL + mono.tv_nsec);
}

// Runs frames until the race ends, the frames run out or the frame limit; prints progress and the
// report. `nextFrame` readies a frame and gives its real length, nullopt to stop (or -1 on error).
int raceFrames(Engine& engine, RaceObserver& observer, bool json, bool stats, long maxFrames,
               const std::function<std::optional<int64_t>(long)>& nextFrame) {
    auto wallStart = std::chrono::steady_clock::now(); // reporting only; never read by game logic
    double nextProgress = 1.0;
    for (long frame = 0; frame < maxFrames; ++frame) {
        std::optional<int64_t> ticks = nextFrame(frame);
        if (!ticks) break;
        if (*ticks < 0) return 1;
        engine.frame(*ticks);
        if (stats && frame == 0) printFirstFrameStats();
        observer.afterFrame();
        if (observer.finished()) break;
        if (!json && simulatedSeconds(engine.recording()) >= nextProgress) {
            std::printf("%s\n", observer.progressLine().c_str());
            std::fflush(stdout);
            nextProgress += 1.0;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json report = observer.report(simulatedSeconds(engine.recording()), wall);
    if (json)
        std::printf("%s\n", report.dump().c_str());
    else
        std::printf("%s", observer.summary(report).c_str());
    return engine.contentErrors() > 0 ? 1 : 0;
}

bool saveRecording(const std::string& path, const RaceObserver& observer) {
    ReplayKeeper* keeper = ReplayKeeper::instance.get();
    if (!keeper) {
        std::fprintf(stderr, "error: %s: the race scene keeps no replay (no ReplayKeeper)\n", path.c_str());
        return false;
    }
    std::string error;
    if (keeper->makeReplay(observer.finished() ? observer.outcome() : "unfinished").save(path, error))
        return true;
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return false;
}

} // namespace

int runRaceCommand(const Options& o, Resources* readAhead) {
    std::unique_ptr<InputScript> script;
    if (!o.script.empty() && !(script = InputScript::loadOrReport(o.script))) return 1;
    return runRace(o, script.get(), readAhead);
}

int runRace(const Options& o, const InputScript* script, Resources* readAhead) {
    GameSession session(o, false);
    Engine& engine = session.engine();
    if (readAhead) engine.resources().adoptBakedTrees(std::move(*readAhead));
    Prefs& prefs = session.prefs();
    if (o.level) PlayerPrefsManager::setCurrentLevel(*o.level);
    if (o.horse >= 0) prefs.setInt(PrefKeys::kCurrentPlayerSelect, o.horse);
    RaceObserver observer(engine, prefs);
    try {
        engine.scenes().loadNow("GamePlay");
    } catch (const LoadError& e) {
        std::fprintf(stderr, "error: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
    std::unique_ptr<HeadlessPlayer> playerPtr;
    try {
        playerPtr = std::make_unique<HeadlessPlayer>(session, script, o.autopilot,
                                                     static_cast<float>(o.autopilotSkill));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    HeadlessPlayer& player = *playerPtr;
    const int64_t frameTicks = Clock::toTicks(1.0 / 60.0);
    int code = raceFrames(engine, observer, o.json, o.stats, static_cast<long>(o.maxSeconds / (1.0 / 60.0)),
                          [&](long frame) -> std::optional<int64_t> {
                              if (o.startClock && frame == 1) observer.startClockWithoutHorse();
                              if (!player.beforeFrame(double(frame) * (1.0 / 60.0))) return -1;
                              return frameTicks;
                          });
    if (!o.record.empty() && !saveRecording(o.record, observer)) code = 1;
    return o.exitWithoutTeardown ? session.exitWithoutTeardown(code) : code;
}

int runReplayCommand(const Options& o) {
    Replay replay;
    try {
        replay = Replay::load(o.replayFile);
    } catch (const ReplayError& e) {
        std::fprintf(stderr, "horserace: %s\n", e.what());
        return 1;
    }
    GameSession session(o, false);
    Engine& engine = session.engine();
    try {
        replay.checkPlayable(o.replayFile, AppServices::version(), engine.contentHash());
        ReplayDriver driver(engine, session.prefs(), replay, o.replayFile);
        driver.prepare();
        // The observer reads the level and the coins as the race found them.
        RaceObserver observer(engine, session.prefs());
        driver.load();
        const int code =
            raceFrames(engine, observer, o.json, false, LONG_MAX, [&](long) { return driver.next(); });
        return o.exitWithoutTeardown ? session.exitWithoutTeardown(code) : code;
    } catch (const ReplayError& e) {
        std::fprintf(stderr, "horserace: %s\n", e.what());
        return 1;
    } catch (const LoadError& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

} // namespace hr
