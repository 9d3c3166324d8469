#pragma once
// Watches a headless race from outside: which of its ends it reached, and what it left behind.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace hr {

class Engine;
class Prefs;

class RaceObserver {
public:
    RaceObserver(Engine& engine, Prefs& prefs);

    // Call after every frame.
    void afterFrame();
    bool finished() const { return !outcome_.empty(); }
    const std::string& outcome() const { return outcome_; }
    // Test hook for scenes without a horse: switch the director's race clock on.
    void startClockWithoutHorse();

    std::string progressLine() const;
    nlohmann::ordered_json report(double simulatedSeconds, double wallSeconds) const;
    std::string summary(const nlohmann::ordered_json& report) const;

private:
    void snapshot();

    Engine& engine_;
    Prefs& prefs_;
    int level_ = 0;
    int coinsBefore_ = 0;
    std::string outcome_;
    nlohmann::ordered_json last_;
    struct RivalRun {
        glm::vec3 last;
        float distance;
    };
    std::vector<RivalRun> rivalRuns_;
};

} // namespace hr
