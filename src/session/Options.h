#pragma once
// The command line: `horserace [COMMAND] [OPTIONS]`. Bad arguments give one line and exit code 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hr {

struct Options {
    std::string command; // "", "race", "run", "components", "churn", "soak", "help"
    std::optional<int> level;
    int horse = -1; // -1: the stored selection
    uint64_t seed = 1;
    bool autopilot = false;
    std::string script;
    std::string ads = "complete"; // complete | skip | fail | absent
    bool json = false;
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
    bool help = false;
    std::string screenshot;
    double at = 0.0;
};

struct ParseResult {
    Options options;
    std::string error; // non-empty: bad arguments
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usage(const std::string& command);

} // namespace hr
