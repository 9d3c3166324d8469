// `horserace soak`: a long session in one process. Races follow each other the way a player plays
// them: won by the autopilot, lost by doing nothing or by never jumping, abandoned from the pause
// panel; every race is left through the game's own Next, Replay, ReaplyTwo and Home buttons and
// entered again through the main menu's level selection. At the start of every race the soak
// samples the process (resident memory, heap in use, live objects and routine frames) and the
// engine (the scene's objects, components, routines and scheduled calls, the resource and
// navigation-mesh caches); after a warm-up none of them may grow.
#include "app/SoakCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

#include "platform/AudioOutput.h"
#include "platform/LoadError.h"
#include "platform/Routine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "session/Autopilot.h"
#include "session/GameSession.h"

namespace hr {

const char* soakPlanName(SoakPlan p) {
    switch (p) {
    case SoakPlan::Win:
        return "win";
    case SoakPlan::NoInput:
        return "no-input";
    case SoakPlan::NoJumps:
        return "no-jumps";
    case SoakPlan::Quit:
        return "quit";
    }
    return "?";
}

namespace {

constexpr double kFrame = 1.0 / 60.0;
// Longest a race may take from its scene load to the next scene: the longest time limit, the
// countdown, the 5 s after the finish line, the exit delay and the loading bar, with room to spare.
constexpr double kRaceLimitSeconds = 400.0;
// From the menu's first frame to the race: the level selection's 10 s bar plus the menu steps.
constexpr double kMenuLimitSeconds = 60.0;
// The headless recording of sound plays keeps 100000 of each kind for tests that read them back;
// nothing reads them here, and at that size the ring would take some 200 races to fill. A small
// ring fills in the first races and still shows that it stays bounded.
constexpr size_t kAudioRecordCapacity = 2000;
// Enough for every level (the last is first met at race 51), the log ring (full by race 35) and
// the allocator to reach their plateau (by race 80).
constexpr int kDefaultWarmup = 100;

enum class Leave { Next, Replay, Restart, Home };

// One race of the cycle: how it is ridden and which button leaves it. Over ten races: five wins,
// two time-outs, one ride into every hurdle of the last level (more hurdles than the health
// counter has points), two races abandoned from the pause panel. Each button that leaves a race
// is pressed at least once, and four of the ten races return to the main menu.
struct CycleStep {
    SoakPlan plan;
    Leave leave;
};
constexpr CycleStep kCycle[] = {
    {SoakPlan::Win, Leave::Next},     {SoakPlan::NoInput, Leave::Replay}, {SoakPlan::Win, Leave::Home},
    {SoakPlan::NoJumps, Leave::Home}, {SoakPlan::Win, Leave::Next},       {SoakPlan::Quit, Leave::Restart},
    {SoakPlan::Win, Leave::Replay},   {SoakPlan::NoInput, Leave::Home},   {SoakPlan::Win, Leave::Next},
    {SoakPlan::Quit, Leave::Home},
};
constexpr size_t kCycleLength = sizeof kCycle / sizeof kCycle[0];

// The button a player presses to leave: it depends on the panel the race ended with.
const char* exitButton(Leave leave, const std::string& outcome) {
    if (outcome == "win") {
        switch (leave) {
        case Leave::Next:
            return "Canvas/LevelComplete/NextButton";
        case Leave::Home:
            return "Canvas/LevelComplete/HomeButton";
        default:
            return "Canvas/LevelComplete/ReplayButton";
        }
    }
    if (outcome == "abandoned")
        return leave == Leave::Home ? "Canvas/PausePanel/HomeButton" : "Canvas/PausePanel/RestartButton";
    return leave == Leave::Home ? "Canvas/LevelFailed/HomeButton" : "Canvas/LevelFailed/ReplayButton";
}

SoakSample sample(Engine& e) {
    SoakSample s;
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0, shared = 0;
    const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
    if (statm >> size >> resident >> shared) {
        s.rssKb = resident * pageKb;
        s.fileRssKb = shared * pageKb;
    }
    struct mallinfo2 m = mallinfo2();
    s.heapKb = static_cast<long>((m.uordblks + m.hblkhd) / 1024);
    s.heapSystemKb = static_cast<long>((m.arena + m.hblkhd) / 1024);
    s.liveObjects = Object::liveCount();
    s.liveRoutineFrames = Routine::liveFrames();
    Scene& scene = e.scene();
    s.sceneObjects = scene.objects().size();
    s.components = scene.componentCount();
    s.routines = scene.routineCount();
    s.scheduledCalls = scene.scheduledCallCount();
    s.cachedFiles = e.resources().cachedFileCount();
    s.cachedTemplates = e.resources().cachedTemplateCount();
    s.cachedAssets = e.resources().cachedAssetCount();
    s.parsedFiles = e.resources().parsedFileCount();
    s.navMeshes = e.navMeshCache().size();
    s.logLines = e.log().lines().size();
    if (auto* rec = dynamic_cast<RecordingAudioOutput*>(&e.audio()))
        s.audioRecords = rec->plays().size() + rec->events().size();
    return s;
}

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Which end a race reached, read from the panels the player sees.
std::string raceOutcome() {
    GameManager* gm = GameManager::inst.get();
    if (!gm) return "";
    if (gm->levelCompletePanel && gm->levelCompletePanel->activeSelf()) return "win";
    if (!gm->levelFailedPanel || !gm->levelFailedPanel->activeSelf()) return "";
    HealthManager* hm = HealthManager::instance.get();
    if (hm && hm->currentHealth <= 0) return "health-counter";
    if (static_cast<double>(gm->CurrentHealth) <= 0.1) return "health-bar";
    return "time-out";
}

// Plays the session a frame at a time, pressing buttons the way a player does.
class SoakRun {
public:
    SoakRun(Engine& engine, int races)
        : engine_(engine), races_(races), pilot_(engine), reckless_(engine, noJumps()) {
        // Allocated up front, so that the soak's own records do not read as the game's growth.
        records_.reserve(races);
        menus_.reserve(races + 1);
    }

    // Plays every race; false with error() set when the run stalled or a button was missing.
    bool play();
    const std::string& error() const { return error_; }
    const std::vector<SoakRace>& races() const { return records_; }
    const std::vector<SoakMenuVisit>& menus() const { return menus_; }
    double simulatedSeconds() const { return frame_ * kFrame; }

private:
    enum class Phase { Splash, MenuOpen, MenuLevel, MenuPlay, MenuLoading, Race, Paused, Ended, Leaving };

    static Autopilot::Settings noJumps() {
        Autopilot::Settings s;
        s.jumps = false;
        return s;
    }
    double now() const { return frame_ * kFrame; }
    void enter(Phase p) {
        phase_ = p;
        phaseStart_ = now();
    }
    bool inRace() const {
        return phase_ == Phase::Race || phase_ == Phase::Paused || phase_ == Phase::Ended ||
               phase_ == Phase::Leaving;
    }
    bool shown(const char* path) const {
        SceneObject* o = engine_.scene().find(path);
        return o && o->activeInHierarchy();
    }
    // A press the way a player makes it; fails the run when the button is missing or dead.
    bool press(const std::string& path) {
        SceneObject* o = engine_.scene().find(path);
        Button* b = o ? o->getComponent<Button>() : nullptr;
        if (b && b->click()) return true;
        fail("cannot press '" + path + "' in scene " + engine_.scene().name() +
             (b ? " (not interactable)" : " (not there)"));
        return false;
    }
    void fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }
    void releaseControls() {
        engine_.input().setButton("Run", false);
        engine_.input().setButton("Jump", false);
    }
    bool sceneEntered();
    bool beforeFrame();
    void afterFrame();
    int levelCount();

    Engine& engine_;
    int races_;
    Autopilot pilot_;
    Autopilot reckless_;
    long frame_ = 0;
    Phase phase_ = Phase::Splash;
    double phaseStart_ = 0.0;
    uint64_t scene_ = 0;
    int strideVisits_ = 0;
    int targetLevel_ = 0;
    int levels_ = 0;
    bool cameViaMenu_ = false;
    double raceStart_ = 0.0;
    double racingSince_ = -1.0;
    Leave leave_ = Leave::Next;
    SoakRace current_;
    std::vector<SoakRace> records_;
    std::vector<SoakMenuVisit> menus_;
    std::string error_;
};

int SoakRun::levelCount() {
    if (levels_ == 0)
        if (SceneObject* list = engine_.scene().find("Canvas/LevelPanel/Levels"))
            levels_ = static_cast<int>(list->transform().children().size());
    return levels_;
}

// False once the last race is over.
bool SoakRun::sceneEntered() {
    if (inRace()) {
        current_.seconds = now() - raceStart_;
        records_.push_back(current_);
        if (static_cast<int>(records_.size()) >= races_) return false;
    }
    const std::string& name = engine_.scene().name();
    if (name == "MainMenu") {
        menus_.push_back({static_cast<int>(records_.size()), sample(engine_)});
        cameViaMenu_ = true;
        enter(Phase::MenuOpen);
    } else if (name == "GamePlay") {
        const CycleStep step = kCycle[records_.size() % kCycleLength];
        current_ = SoakRace{};
        current_.index = static_cast<int>(records_.size());
        current_.level = PlayerPrefsManager::CurrentLevel();
        current_.plan = step.plan;
        current_.viaMenu = cameViaMenu_;
        current_.atStart = sample(engine_);
        leave_ = step.leave;
        cameViaMenu_ = false;
        raceStart_ = now();
        racingSince_ = -1.0;
        releaseControls();
        enter(Phase::Race);
    } else if (name != "Splash") {
        fail("the game went to an unexpected scene '" + name + "'");
    }
    return true;
}

// Everything the player does before a frame. False ends the run (done or failed).
bool SoakRun::beforeFrame() {
    if (engine_.sceneSerial() != scene_) {
        scene_ = engine_.sceneSerial();
        if (!sceneEntered()) return false;
    }
    const double waited = now() - phaseStart_;
    switch (phase_) {
    case Phase::Splash:
        if (shown("Canvas/Notice/OkButton") && waited >= 1.0 && !press("Canvas/Notice/OkButton"))
            return false;
        if (waited > kMenuLimitSeconds) fail("the splash never led to the main menu");
        break;
    case Phase::MenuOpen:
        if (waited >= 1.0) {
            if (!press("Canvas/MainPanel/PlayButton")) return false;
            // The ride into every hurdle goes to the last level, the one with the most of them; other
            // visits take levels in a stride that meets every one: 0, 7, 14, 1, 8, ...
            int n = levelCount();
            if (kCycle[records_.size() % kCycleLength].plan == SoakPlan::NoJumps)
                targetLevel_ = std::max(n - 1, 0);
            else
                targetLevel_ = n > 0 ? (strideVisits_++ * 7) % n : 0;
            enter(Phase::MenuLevel);
        }
        break;
    case Phase::MenuLevel:
        if (waited >= 0.3) {
            int unlocked = PlayerPrefsManager::UnlockedLevel(engine_.prefs());
            if (unlocked < targetLevel_) {
                // The panel's rewarded video unlocks one more level; a video that is not watched
                // to the end leaves the choice at the highest open level.
                if (!press("Canvas/LevelPanel/UnlockButton")) return false;
                if (PlayerPrefsManager::UnlockedLevel(engine_.prefs()) == unlocked) targetLevel_ = unlocked;
                phaseStart_ = now();
                break;
            }
            if (!press("Canvas/LevelPanel/Levels/Level" + std::to_string(targetLevel_ + 1))) return false;
            enter(Phase::MenuPlay);
        }
        break;
    case Phase::MenuPlay:
        if (waited >= 0.5) {
            if (!press("Canvas/LevelPanel/PlayButton")) return false;
            enter(Phase::MenuLoading);
        }
        break;
    case Phase::MenuLoading:
        if (waited > kMenuLimitSeconds) fail("the level selection never loaded the race");
        break;
    case Phase::Race: {
        if (current_.plan == SoakPlan::Win) pilot_.beforeFrame();
        if (current_.plan == SoakPlan::NoJumps) reckless_.beforeFrame();
        GameManager* gm = GameManager::inst.get();
        bool racing = gm && gm->controls && gm->controls->activeInHierarchy();
        if (racing && racingSince_ < 0) racingSince_ = now();
        if (current_.plan == SoakPlan::Quit && racingSince_ >= 0 && now() - racingSince_ >= 3.0) {
            if (!press("Canvas/HUD/PauseButton")) return false;
            current_.outcome = "abandoned";
            enter(Phase::Paused);
        }
        break;
    }
    case Phase::Paused:
    case Phase::Ended:
        if (waited >= (phase_ == Phase::Paused ? 0.5 : 1.0)) {
            current_.exit = exitButton(leave_, current_.outcome);
            releaseControls();
            if (!press(current_.exit)) return false;
            enter(Phase::Leaving);
        }
        break;
    case Phase::Leaving:
        // The loading bar takes 4 s of game time before the next scene replaces this one.
        if (waited > 30.0) fail("pressing '" + std::string(current_.exit) + "' never left the race");
        break;
    }
    if (inRace() && now() - raceStart_ > kRaceLimitSeconds) fail("the race never ended");
    return error_.empty();
}

void SoakRun::afterFrame() {
    if (phase_ != Phase::Race) return;
    std::string outcome = raceOutcome();
    if (outcome.empty()) return;
    current_.outcome = outcome;
    enter(Phase::Ended);
}

bool SoakRun::play() {
    try {
        engine_.scenes().loadNow(0);
    } catch (const LoadError& e) {
        fail(e.what());
    }
    while (error_.empty() && beforeFrame()) {
        engine_.frameSeconds(kFrame);
        ++frame_;
        afterFrame();
        if (engine_.app().quitRequested()) fail("the game asked to quit");
    }
    if (error_.empty()) return true;
    error_ = "race " + std::to_string(records_.size()) + " (level " + std::to_string(current_.level + 1) +
             ", " + soakPlanName(current_.plan) + "): " + error_;
    return false;
}

std::string mb(long kb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", kb / 1024.0);
    return buf;
}

std::string num(int64_t n) {
    return std::to_string(n);
}

nlohmann::ordered_json sampleJson(const SoakSample& s) {
    nlohmann::ordered_json j;
    j["rss_kb"] = s.rssKb;
    j["file_rss_kb"] = s.fileRssKb;
    j["heap_kb"] = s.heapKb;
    j["heap_system_kb"] = s.heapSystemKb;
    j["live_objects"] = s.liveObjects;
    j["live_routine_frames"] = s.liveRoutineFrames;
    j["scene_objects"] = s.sceneObjects;
    j["components"] = s.components;
    j["routines"] = s.routines;
    j["scheduled_calls"] = s.scheduledCalls;
    j["cached_files"] = s.cachedFiles;
    j["cached_templates"] = s.cachedTemplates;
    j["cached_assets"] = s.cachedAssets;
    j["parsed_files"] = s.parsedFiles;
    j["navmesh_cache"] = s.navMeshes;
    j["log_lines"] = s.logLines;
    j["audio_records"] = s.audioRecords;
    return j;
}

// "Canvas/LevelComplete/NextButton" -> "LevelComplete/NextButton"
std::string exitName(const char* button) {
    std::string b = button;
    size_t first = b.find('/');
    return first == std::string::npos ? b : b.substr(first + 1);
}

// The counts that must come back the same whenever the same scene starts.
struct Count {
    const char* what;
    int64_t value;
};
std::vector<Count> liveCounts(const SoakSample& s) {
    return {{"live objects", s.liveObjects},
            {"live routine frames", s.liveRoutineFrames},
            {"scene objects", int64_t(s.sceneObjects)},
            {"components", int64_t(s.components)},
            {"routines", int64_t(s.routines)},
            {"scheduled calls", int64_t(s.scheduledCalls)}};
}

// The first count that differs between two starts of the same scene, or null.
const char* differingCount(const SoakSample& a, const SoakSample& b, int64_t& was, int64_t& now) {
    auto x = liveCounts(a), y = liveCounts(b);
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].value != y[i].value) {
            was = x[i].value;
            now = y[i].value;
            return x[i].what;
        }
    return nullptr;
}

} // namespace

std::vector<SoakCheck> checkSoak(const std::vector<SoakRace>& races, const std::vector<SoakMenuVisit>& menus,
                                 int warmup, int levels, size_t navMeshCapacity, const SoakLimits& limits) {
    std::vector<SoakCheck> checks;
    if (warmup < 0 || static_cast<size_t>(warmup) >= races.size()) {
        checks.push_back(
            {"races", false, num(races.size()) + " races leave none after a warm-up of " + num(warmup)});
        return checks;
    }
    const SoakRace& base = races[warmup];
    const size_t after = races.size() - warmup;

    // The warm-up must meet everything the rest of the run meets, or a cache filling for the
    // first time would read as growth.
    {
        SoakCheck c{"warm-up coverage", true, ""};
        std::set<int> seen;
        std::set<std::string> ends;
        for (int i = 0; i < warmup; ++i) {
            seen.insert(races[i].level);
            ends.insert(races[i].outcome);
        }
        for (size_t i = warmup; i < races.size() && c.ok; ++i) {
            const SoakRace& r = races[i];
            if (seen.count(r.level) && ends.count(r.outcome)) continue;
            c.ok = false;
            c.detail = "race " + num(r.index) + " meets " +
                       (seen.count(r.level) ? "the end '" + r.outcome + "'" : "level " + num(r.level + 1)) +
                       " for the first time, after the warm-up of " + num(warmup) + " races; raise --warmup";
        }
        if (c.ok)
            c.detail =
                num(seen.size()) + " levels and " + num(ends.size()) + " kinds of end met in the warm-up";
        checks.push_back(c);
    }
    {
        SoakCheck c{"resident memory", true, ""};
        const SoakRace* worst = &base;
        long lo = base.atStart.rssKb, hi = base.atStart.rssKb;
        for (size_t i = warmup; i < races.size(); ++i) {
            long r = races[i].atStart.rssKb;
            if (std::labs(r - base.atStart.rssKb) > std::labs(worst->atStart.rssKb - base.atStart.rssKb))
                worst = &races[i];
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        long drift = worst->atStart.rssKb - base.atStart.rssKb;
        // A reading of nothing would pass every comparison.
        c.ok = lo > 0 && std::labs(drift) <= limits.rssToleranceKb;
        c.detail = mb(base.atStart.rssKb) + " after the warm-up, " + mb(lo) + " to " + mb(hi) +
                   " since; race " + num(worst->index) + " is " + (drift >= 0 ? "+" : "") + num(drift) +
                   " kB away (limit " + num(limits.rssToleranceKb) + " kB)";
        if (!limits.judgeMemory) {
            c.ok = true;
            c.detail += " (not judged under AddressSanitizer)";
        }
        checks.push_back(c);
    }
    {
        // Least-squares slope of the heap in use over the races after the warm-up.
        SoakCheck c{"heap in use", true, ""};
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        long lo = base.atStart.heapKb, hi = base.atStart.heapKb;
        for (size_t i = warmup; i < races.size(); ++i) {
            double x = double(i), y = double(races[i].atStart.heapKb);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            lo = std::min(lo, races[i].atStart.heapKb);
            hi = std::max(hi, races[i].atStart.heapKb);
        }
        double n = double(after);
        double denom = n * sxx - sx * sx;
        double slope = denom > 0 ? (n * sxy - sx * sy) / denom : 0.0;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s to %s after the warm-up, trend %+.3f kB per race", mb(lo).c_str(),
                      mb(hi).c_str(), slope);
        c.detail = buf;
        if (!limits.judgeMemory) {
            c.detail = "not judged under AddressSanitizer";
        } else if (lo <= 0) {
            c.ok = false;
            c.detail = "the allocator reported no heap in use";
        } else if (after < limits.heapTrendMinRaces) {
            c.detail += " (not judged over fewer than " + num(limits.heapTrendMinRaces) + " races)";
        } else if (slope > limits.heapTrendKbPerRace) {
            c.ok = false;
            std::snprintf(buf, sizeof buf, " (limit %+.3f)", limits.heapTrendKbPerRace);
            c.detail += buf;
        }
        checks.push_back(c);
    }
    // The same level loads into the same scene every time: what is alive when its race begins
    // must not depend on how many races came before.
    {
        SoakCheck c{"objects, components, routines, scheduled calls", true, ""};
        std::map<int, const SoakRace*> first;
        for (size_t i = warmup; i < races.size() && c.ok; ++i) {
            const SoakRace& r = races[i];
            auto [it, fresh] = first.emplace(r.level, &r);
            int64_t was = 0, now = 0;
            if (fresh) continue;
            if (const char* what = differingCount(it->second->atStart, r.atStart, was, now)) {
                c.ok = false;
                c.detail = std::string(what) + " at the start of level " + num(r.level + 1) + ": " +
                           num(was) + " in race " + num(it->second->index) + ", " + num(now) + " in race " +
                           num(r.index);
            }
        }
        if (c.ok)
            c.detail =
                "the same at every start of each of " + num(first.size()) + " levels after the warm-up";
        checks.push_back(c);
    }
    {
        SoakCheck c{"main menu", true, ""};
        const SoakMenuVisit* first = nullptr;
        for (auto& m : menus) {
            if (m.beforeRace < warmup) continue;
            if (!first) {
                first = &m;
                continue;
            }
            int64_t was = 0, now = 0;
            if (const char* what = differingCount(first->atEntry, m.atEntry, was, now)) {
                c.ok = false;
                c.detail = std::string(what) + " in the main menu: " + num(was) + " before race " +
                           num(first->beforeRace) + ", " + num(now) + " before race " + num(m.beforeRace);
                break;
            }
        }
        if (c.ok)
            c.detail = first ? "the same at every visit after the warm-up" : "no visit after the warm-up";
        checks.push_back(c);
    }
    {
        SoakCheck c{"engine caches", true, ""};
        const SoakSample& b = base.atStart;
        auto cached = [](const SoakSample& s) {
            return num(s.cachedFiles) + " files, " + num(s.cachedTemplates) + " templates, " +
                   num(s.cachedAssets) + " assets after " + num(s.parsedFiles) + " parses";
        };
        for (size_t i = warmup; i < races.size() && c.ok; ++i) {
            const SoakSample& s = races[i].atStart;
            if (s.cachedFiles != b.cachedFiles || s.cachedTemplates != b.cachedTemplates ||
                s.cachedAssets != b.cachedAssets || s.parsedFiles != b.parsedFiles) {
                c.ok = false;
                c.detail = "race " + num(races[i].index) + " holds " + cached(s) + "; race " +
                           num(base.index) + " " + cached(b);
            } else if (s.navMeshes > std::min(navMeshCapacity, size_t(std::max(levels, 0)))) {
                c.ok = false;
                c.detail = "race " + num(races[i].index) + " holds " + num(s.navMeshes) +
                           " navigation meshes for " + num(levels) + " levels (capacity " +
                           num(navMeshCapacity) + ")";
            }
        }
        if (c.ok)
            c.detail =
                cached(b) + ", " + num(b.navMeshes) + " navigation meshes, unchanged after the warm-up";
        checks.push_back(c);
    }
    // A plan that misses its end means the soak is not exercising what it claims to.
    {
        SoakCheck c{"race ends", true, ""};
        for (auto& r : races) {
            bool expected = r.plan == SoakPlan::Win ? r.outcome == "win"
                            // No input: too slow everywhere, and out of health where the hurdles come first.
                            : r.plan == SoakPlan::NoInput
                                ? r.outcome == "time-out" || r.outcome == "health-counter"
                            : r.plan == SoakPlan::Quit ? r.outcome == "abandoned"
                            : r.level == levels - 1    ? r.outcome == "health-counter"
                                                       : !r.outcome.empty();
            if (expected) continue;
            c.ok = false;
            c.detail = "race " + num(r.index) + " (level " + num(r.level + 1) + ") was ridden as " +
                       soakPlanName(r.plan) + " and ended as " +
                       (r.outcome.empty() ? "nothing" : "'" + r.outcome + "'");
            break;
        }
        if (c.ok) c.detail = "every race ended as it was ridden";
        checks.push_back(c);
    }
    return checks;
}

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
             num(engine.contentErrors()) + " content errors, the last: " + engine.lastContentError()});

    std::map<std::string, int> ends;
    for (auto& r : records)
        ++ends[r.outcome];
    const SoakRace& base = records[warmup];
    const SoakRace& last = records.back();
    const long peak = peakRssKb();

    if (o.json) {
        nlohmann::ordered_json j;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (auto& r : records) {
            nlohmann::ordered_json e;
            e["race"] = r.index;
            e["level"] = r.level;
            e["plan"] = soakPlanName(r.plan);
            e["outcome"] = r.outcome;
            e["exit"] = exitName(r.exit);
            e["via_menu"] = r.viaMenu;
            e["seconds"] = r.seconds;
            e["at_start"] = sampleJson(r.atStart);
            list.push_back(e);
        }
        j["races"] = list;
        nlohmann::ordered_json menus = nlohmann::ordered_json::array();
        for (auto& m : run.menus()) {
            nlohmann::ordered_json e;
            e["before_race"] = m.beforeRace;
            e["at_entry"] = sampleJson(m.atEntry);
            menus.push_back(e);
        }
        j["menus"] = menus;
        nlohmann::ordered_json s;
        s["races"] = records.size();
        s["warmup"] = warmup;
        s["levels"] = distinct.size();
        s["outcomes"] = ends;
        s["menu_visits"] = run.menus().size();
        s["simulated_seconds"] = run.simulatedSeconds();
        s["wall_seconds"] = wall;
        s["rss_kb_after_warmup"] = base.atStart.rssKb;
        s["rss_kb_at_end"] = last.atStart.rssKb;
        s["peak_rss_kb"] = peak;
        s["heap_kb_after_warmup"] = base.atStart.heapKb;
        s["heap_kb_at_end"] = last.atStart.heapKb;
        j["summary"] = s;
        nlohmann::ordered_json cj = nlohmann::ordered_json::array();
        for (auto& c : checks)
            cj.push_back({{"check", c.name}, {"ok", c.ok}, {"detail", c.detail}});
        j["checks"] = cj;
        std::printf("%s\n", j.dump().c_str());
    } else {
        std::printf("%5s %5s %-9s %-15s %-26s %6s %9s %9s %6s %5s %6s %5s %5s %5s\n", "race", "level", "plan",
                    "end", "left by", "sim s", "rss", "heap", "live", "objs", "comps", "rout", "calls",
                    "files");
        for (auto& r : records) {
            const SoakSample& a = r.atStart;
            std::printf("%5d %5d %-9s %-15s %-26s %6.1f %9s %9s %6lld %5zu %6zu %5zu %5zu %5zu\n", r.index,
                        r.level + 1, soakPlanName(r.plan), r.outcome.c_str(), exitName(r.exit).c_str(),
                        r.seconds, mb(a.rssKb).c_str(), mb(a.heapKb).c_str(),
                        static_cast<long long>(a.liveObjects), a.sceneObjects, a.components, a.routines,
                        a.scheduledCalls, a.cachedFiles);
        }
        std::string endList;
        for (auto& [k, v] : ends)
            endList += (endList.empty() ? "" : ", ") + num(v) + " " + k;
        std::printf("\n%zu races over %zu levels (%s), %zu visits to the main menu, warm-up %d races\n",
                    records.size(), distinct.size(), endList.c_str(), run.menus().size(), warmup);
        std::printf(
            "%.0f simulated s in %.1f wall s; resident %s after the warm-up, %s at the last race, peak %s\n",
            run.simulatedSeconds(), wall, mb(base.atStart.rssKb).c_str(), mb(last.atStart.rssKb).c_str(),
            mb(peak).c_str());
        for (auto& c : checks)
            std::printf("%-4s %s: %s\n", c.ok ? "ok" : "FAIL", c.name.c_str(), c.detail.c_str());
    }
    int failed = 0;
    for (auto& c : checks)
        if (!c.ok) {
            std::fprintf(stderr, "soak: FAILED %s: %s\n", c.name.c_str(), c.detail.c_str());
            ++failed;
        }
    return failed ? 1 : 0;
}

} // namespace hr
