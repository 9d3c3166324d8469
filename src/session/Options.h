#pragma once
// The command line: `horserace [COMMAND] [OPTIONS]`. Each command takes only its own options (see
// OptionFields.h); bad arguments give one line and exit code 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hr {

struct Options {
    std::string command; // "", "race", "run", "replay", "components", "churn", "soak", "levels", "help"
    std::optional<int> level;
    int horse = -1; // -1: the stored selection
    uint64_t seed = 1;
    bool autopilot = false;
    double autopilotSkill = 1.0; // race: 1 the autopilot as it is, lower a sloppier rider
    std::string script;
    std::string ads = "complete"; // complete | skip | fail | absent
    bool json = false;
    bool table = false;    // levels: print the difficulty curve
    std::string reference; // levels: write the reference finish times to this file
    std::optional<std::string> prefs;
    std::string content;
    std::vector<std::string> logCategories; // --log [CATEGORY]
    double maxSeconds = 900.0;              // race: frame limit in simulated real seconds
    std::optional<double> until;            // run: stop after this much simulated real time
    bool startClock = false;                // race: switch the race clock on without a horse (test hook)
    long steps = 1000;                      // churn: progress steps to write, 0 for no end
    int races = 1000;                       // soak: races in the session
    std::optional<int> warmup;              // soak: races before memory and counts must hold still
    bool devKeys = false;
    std::string screenshot; // desktop
    double at = 0.0;        // desktop: --screenshot's moment
    std::string record;     // race: save a replay of the race in this file
    std::string replayFile; // replay: the file to play
    bool stats = false;     // race: one line on stderr when the first frame is done
    // Set by the headless program alone: once results and the store are written, the process ends
    // without tearing the engine down (tests that run commands in their own process never set it).
    bool exitWithoutTeardown = false;
};

struct ParseResult {
    Options options;
    std::string error; // non-empty: bad arguments
    std::string help;  // non-empty: --help was asked for; print it and stop
};

// The headless program's commands. An empty command (the desktop game) is not parsed here.
ParseResult parseOptions(const std::vector<std::string>& args);
// The help of one command ("" for the program's).
std::string usage(const std::string& command);

} // namespace hr
