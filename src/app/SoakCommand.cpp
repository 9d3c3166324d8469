// `horserace soak`: a long session in one process (SoakRun plays it), judged after a warm-up
// (SoakJudge: nothing a race starts with may grow) and reported (SoakReport).
#include "app/SoakCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "app/SoakJudge.h"
#include "app/SoakReport.h"
#include "app/SoakRun.h"
#include "platform/AudioOutput.h"
#include "race/GameManager.h"
#include "session/GameSession.h"

namespace hr {

namespace {

// The headless recording of sound plays keeps 100000 of each kind for tests that read them back;
// nothing reads them here, and at that size the ring would take some 200 races to fill. A small
// ring fills in the first races and still shows that it stays bounded.
constexpr size_t kAudioRecordCapacity = 2000;
// Enough for every level (the last is first met at race 51), the log ring (full by race 35) and
// the allocator to reach their plateau (by race 80).
constexpr int kDefaultWarmup = 100;

} // namespace

int runSoakCommand(const Options& o) {
    const int races = o.races;
    const int warmup = o.warmup ? *o.warmup : kDefaultWarmup;
    if (warmup >= races) {
        std::fprintf(stderr,
                     "horserace: soak needs more races (--races %d) than warm-up races (--warmup %d)\n",
                     races, warmup);
        return 2;
    }
    GameSession session(o, false);
    Engine& engine = session.engine();
    if (auto* rec = dynamic_cast<RecordingAudioOutput*>(&engine.audio()))
        rec->setCapacity(kAudioRecordCapacity);
    SoakRun run(engine, races);
    auto wallStart = std::chrono::steady_clock::now(); // reporting only; never read by game logic
    bool played = run.play();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!played) {
        std::fprintf(stderr, "soak: FAILED: %s\n", run.error().c_str());
        return 1;
    }
    const auto& records = run.races();
    std::set<int> distinct;
    for (auto& r : records)
        distinct.insert(r.level);
    int levels =
        std::max(GameManager::inst ? GameManager::inst->totalLevel : 0, static_cast<int>(distinct.size()));
    std::vector<SoakCheck> checks =
        checkSoak(records, run.menus(), warmup, levels, engine.navMeshCache().capacity());
    if (engine.contentErrors() > 0)
        checks.push_back(
            {"content", false,
             soakNum(engine.contentErrors()) + " content errors, the last: " + engine.lastContentError()});

    printSoakReport(run, checks, warmup, wall, o.json);
    int failed = 0;
    for (auto& c : checks)
        if (!c.ok) {
            std::fprintf(stderr, "soak: FAILED %s: %s\n", c.name.c_str(), c.detail.c_str());
            ++failed;
        }
    return failed ? 1 : 0;
}

} // namespace hr
