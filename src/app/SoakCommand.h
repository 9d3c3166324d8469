#pragma once
// `horserace soak`: a long session in one process, and the checks that judge it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/Options.h"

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

struct SoakCheck {
    std::string name;
    bool ok = true;
    std::string detail;
};

struct SoakLimits {
    long rssToleranceKb = 2048;
    // What a level's start holds varies by some 100 kB with what came before (the log ring's
    // texts, which meshes the navigation cache keeps), so the heap's trend needs a long window.
    double heapTrendKbPerRace = 0.5;
    size_t heapTrendMinRaces = 200;
    // Under AddressSanitizer memory figures say nothing about the game: freed blocks wait in its
    // quarantine and malloc's statistics are not its allocator's. The counts are still judged.
    bool judgeMemory = !kAddressSanitizer;

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kAddressSanitizer = true;
#else
    static constexpr bool kAddressSanitizer = false;
#endif
#else
    static constexpr bool kAddressSanitizer = false;
#endif
};

// Judges a finished session; `warmup` races are left out of the memory and count checks.
std::vector<SoakCheck> checkSoak(const std::vector<SoakRace>& races, const std::vector<SoakMenuVisit>& menus,
                                 int warmup, int levels, size_t navMeshCapacity,
                                 const SoakLimits& limits = {});

// Many races in one process, left and entered through the game's own buttons. Returns the exit
// code: 0 every check held, 1 a check failed or the run stalled, 2 bad arguments.
int runSoakCommand(const Options& options);

} // namespace hr
