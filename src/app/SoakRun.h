#pragma once
// The soak's player: a session played a frame at a time through the game's own buttons, and what
// the process and the engine hold at the start of every race.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "session/Autopilot.h"

namespace hr {

// The process and the engine at one moment.
struct SoakSample {
    long rssKb = 0;
    long fileRssKb = 0;    // the part of rssKb that maps files (the program and its libraries)
    long heapKb = 0;       // allocated and not yet freed
    long heapSystemKb = 0; // what the allocator holds from the system, in use or free
    int64_t liveObjects = 0;
    int64_t liveRoutineFrames = 0;
    size_t sceneObjects = 0;
    size_t components = 0;
    size_t routines = 0;
    size_t scheduledCalls = 0;
    size_t cachedFiles = 0;
    size_t cachedTemplates = 0;
    size_t cachedAssets = 0;
    size_t parsedFiles = 0;
    size_t navMeshes = 0;
    size_t logLines = 0;
    size_t audioRecords = 0;
};

// How a race is ridden: won by the autopilot, left alone until the time runs out, ridden into
// every hurdle, or abandoned from the pause panel.
enum class SoakPlan { Win, NoInput, NoJumps, Quit };
const char* soakPlanName(SoakPlan plan);

struct SoakRace {
    int index = 0;
    int level = 0; // 0-based
    SoakPlan plan = SoakPlan::Win;
    bool viaMenu = false;  // entered from the level selection, not from the previous race
    std::string outcome;   // win, time-out, health-counter, health-bar, abandoned
    const char* exit = ""; // the button that left the race
    double seconds = 0.0;  // simulated real time from its scene load to the next scene
    SoakSample atStart;    // at its scene load, before its first frame
};

struct SoakMenuVisit {
    int beforeRace = 0;
    SoakSample atEntry;
};

// Plays the session a frame at a time, pressing buttons the way a player does.
class SoakRun {
public:
    // The button that leaves a race.
    enum class Leave { Next, Replay, Restart, Home };
    static constexpr double kFrame = 1.0 / 60.0;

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

} // namespace hr
