#pragma once
// Expands the level description into content files: the 20 level templates, the two scenery
// templates, the materials, and the time limits and coin rewards of the gameplay scene.
#include <string>
#include <vector>

#include "Description.h"
#include "Track.h"

namespace hr::levelgen {

// Fixed layout of every track.
struct Layout {
    static constexpr double kPrestart = 12;     // track behind the start line
    static constexpr double kRunout = 45;       // track beyond the finish line
    static constexpr double kTargetBeyond = 20; // the rivals' target past the finish
    static constexpr double kStep = 5;          // centreline sample spacing
    static constexpr double kGateZ = 3;         // start gates, ahead of the horses at z 0
    static constexpr double kGap = 4;           // opening beside each hurdle for the rivals
    static constexpr double kJumpZoneBefore = 5;
    static constexpr double kFenceOffset = 0.15; // fence centre outside the track edge
};

struct LevelStats {
    int number = 0;
    std::string name;
    double width = 0;
    double finish = 0;
    int arcs = 0;
    double tightestRadius = 0; // 0: no curve
    double totalTurn = 0;
    int hurdles = 0, water = 0, hits = 0, saves = 0;
    double timeFactor = 0;
    double countdown = 0; // spawn to release, inside the limit
    double reference = 0; // countdown + finish / reference speed
    double limit = 0;     // the time limit, whole seconds
    int coins = 0;
    double gold = 0, silver = 0, bronze = 0; // medal times; 0 without a reference run
    DriveResult run;                         // steered at the run speed (times from the release)
    DriveResult idle;                        // no input: straight on at cruise speed
    int objects = 0;
};

struct GeneratedFile {
    std::string path; // relative to content/
    std::string text;
};

struct Generated {
    std::vector<GeneratedFile> files;
    std::vector<LevelStats> stats;
};

// The centreline of a level, its closing straight added when the description fixes the length.
Centreline layOut(const LevelEntry& level, const std::string& file);

Generated generate(const Description& d);

// Replaces the values of the per-level arrays in the gameplay scene's text (time limits, coins and
// the three medal times) and leaves every other byte as it was. Throws DescriptionError (naming
// `file`) when an array is not found once.
std::string patchGamePlay(const std::string& text, const std::string& file,
                          const std::vector<LevelStats>& stats);

// The markdown table of docs/LEVELS.md.
std::string statsTable(const std::vector<LevelStats>& stats);

} // namespace hr::levelgen
