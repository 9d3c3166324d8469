// `horserace soak`'s player. Races follow each other the way a player plays them: won by the
// autopilot, lost by doing nothing or by never jumping, abandoned from the pause panel; every race
// is left through the game's own Next, Replay, ReaplyTwo and Home buttons and entered again
// through the main menu's level selection. At the start of every race it samples the process
// (resident memory, heap in use, live objects and routine frames) and the engine (the scene's
// objects, components, routines and scheduled calls, the resource and navigation-mesh caches).
#include "app/SoakRun.h"

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <mimalloc.h>
#include <unistd.h>

#include "frontend/FailureReason.h"
#include "platform/AudioOutput.h"
#include "platform/LoadError.h"
#include "platform/Routine.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"

// The horserace program allocates through mimalloc (see src/CMakeLists.txt), whose blocks glibc's
// mallinfo2 does not see; other programs linking this file (the tests) keep glibc's allocator.
// Weak: null where mimalloc is not linked.
#pragma weak mi_heap_get_default
#pragma weak mi_heap_visit_blocks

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

// Bytes of mimalloc's blocks in use and of the memory it holds from the system, this thread's
// heap (the soak's races run on it); false without mimalloc.
bool mimallocHeap(size_t& inUse, size_t& system) {
    if (!mi_heap_get_default || !mi_heap_visit_blocks) return false;
    struct Sums {
        size_t used = 0, committed = 0;
    } sums;
    mi_heap_visit_blocks(
        mi_heap_get_default(), true,
        [](const mi_heap_t*, const mi_heap_area_t* area, void* block, size_t blockSize, void* arg) {
            auto* sum = static_cast<Sums*>(arg);
            if (block)
                sum->used += blockSize;
            else
                sum->committed += area->committed; // once per area, before its blocks
            return true;
        },
        &sums);
    inUse = sums.used;
    system = sums.committed;
    return true;
}

// Longest a race may take from its scene load to the next scene: the longest time limit, the
// countdown, the 5 s after the finish line, the exit delay and the loading bar, with room to spare.
constexpr double kRaceLimitSeconds = 400.0;
// From the menu's first frame to the race: the level selection's 10 s bar plus the menu steps.
constexpr double kMenuLimitSeconds = 60.0;

using Leave = SoakRun::Leave;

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
    size_t inUse = 0, system = 0;
    if (!mimallocHeap(inUse, system)) {
        struct mallinfo2 m = mallinfo2();
        inUse = m.uordblks + m.hblkhd;
        system = m.arena + m.hblkhd;
    }
    s.heapKb = static_cast<long>(inUse / 1024);
    s.heapSystemKb = static_cast<long>(system / 1024);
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

// Which end a race reached, read from the panels the player sees.
std::string raceOutcome() {
    GameManager* gm = GameManager::inst.get();
    if (!gm) return "";
    if (gm->levelCompletePanel && gm->levelCompletePanel->activeSelf()) return "win";
    if (!gm->levelFailedPanel || !gm->levelFailedPanel->activeSelf()) return "";
    return FailureReason::reportName(FailureReason::of(gm, HealthManager::instance.get()));
}

} // namespace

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

} // namespace hr
