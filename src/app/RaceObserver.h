#pragma once
// Watches a headless race from outside: which of its ends it reached, and what it left behind.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace hr {

class Engine;
class HorseContacts;
class RivalBrain;
class Prefs;
class RaceStandings;
class Scene;
class TrackPath;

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
    // Taken after every frame, so plain values only; the report turns the last one into JSON.
    struct RivalSnapshot {
        std::string name;
        float distanceToTarget = -1.0f;
        float distanceRun = 0.0f;
    };
    struct Snapshot {
        bool taken = false;
        const char* state = "waiting";
        float timeLimit = 0.0f;
        float timeLeft = 0.0f;
        std::string timeDisplay;
        float healthBar = 0.0f;
        int healthCounter = 0;
        bool hasHorse = false;
        float distanceToFinish = 0.0f;
        glm::vec3 horsePosition{0.0f};
        bool hasHurdles = false;
        int hurdlesBroken = 0;
        std::vector<RivalSnapshot> rivals;
        float finishTime = -1.0f; // negative: the horse has not crossed the line
        int placing = 0;          // at the crossing; 0 without one
        int field = 0;
    };
    void snapshot();
    void lookUp(Scene& scene);

    Engine& engine_;
    Prefs& prefs_;
    int level_ = 0;
    int coinsBefore_ = 0;
    std::string outcome_;
    Snapshot last_;
    struct RivalRun {
        glm::vec3 last;
        float distance;
        Ref<RivalBrain> brain; // either rival brain
    };
    std::vector<RivalRun> rivalRuns_;
    // Found once per scene rather than searched for every frame.
    uint64_t scene_ = 0; // Engine::sceneSerial of the scene the look-ups belong to
    Ref<TrackPath> track_;
    size_t segment_ = static_cast<size_t>(-1); // where on the track the horse was last frame
    Ref<HorseContacts> contacts_;
    Ref<RaceStandings> standings_;
};

} // namespace hr
