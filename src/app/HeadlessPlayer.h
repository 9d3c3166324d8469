#pragma once
// What stands in for the player in a headless run: the input script, and the autopilot the
// script (or --autopilot) switches on. Both commands drive their frames through it.
#include <memory>

#include "session/Autopilot.h"
#include "session/InputScript.h"

namespace hr {

class GameSession;

class HeadlessPlayer {
public:
    // `skill` below 1: a sloppy autopilot (Autopilot::withSkill).
    HeadlessPlayer(GameSession& session, const InputScript* script, bool autopilot, float skill = 1.0f);

    // Call before each frame with the simulated real time; false (and one error line on stderr)
    // when the script cannot carry out an action.
    bool beforeFrame(double now);
    bool scriptFinished() const { return player_ && player_->finished(); }

private:
    bool autopilotOn_;
    Autopilot autopilot_;
    std::unique_ptr<ScriptPlayer> player_;
};

} // namespace hr
