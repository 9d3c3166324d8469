#pragma once
// Plays a replay file's race again: puts the run back where it stood when the race scene came in
// (the recorded preferences in a store of the caller's that nothing else keeps, the level, the
// clock and the random generator), loads the gameplay scene, then hands the engine the recorded
// frames one by one, with their held buttons, axes and tilt, and presses the buttons that were
// pressed.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Replay.h"

namespace hr {

class Engine;
class Prefs;

class ReplayDriver {
public:
    // `scratch` receives the recorded preferences: never pass the player's store.
    ReplayDriver(Engine& engine, Prefs& scratch, const Replay& replay, std::string name);

    // The store, level, clock and generator as the race found them.
    void prepare();
    // Loads the race scene. Throws ReplayError (or LoadError for bad content).
    void load();
    void begin() {
        prepare();
        load();
    }
    // Sets up the next recorded frame and returns its real length in ticks; nullopt at the end.
    // Throws ReplayError when the race no longer follows the recording (a recorded press finds no
    // button to press).
    std::optional<int64_t> next();
    bool atEnd() const { return entry_ >= replay_.run.frames.size(); }
    uint64_t framesPlayed() const { return played_; }

private:
    Engine& engine_;
    Prefs& scratch_;
    const Replay& replay_;
    std::string name_;
    size_t entry_ = 0;
    uint32_t repeat_ = 0;
    uint64_t played_ = 0;
};

} // namespace hr
