#pragma once
// A timed list of what a player does, for headless runs:
//   {"actions": [{"at": 2.5, "click": "Canvas/Notice/OkButton"},
//                {"wait_for": "Canvas/LevelComplete", "after": 1.0, "click":
//                "Canvas/LevelComplete/HomeButton"},
//                {"after": 0.5, "hold": "Run"}, {"after": 2, "release": "Run"},
//                {"at": 30, "tilt": [0.1, 0, 0]}, {"at": 31, "key": "Space"},
//                {"at": 40, "rewarded": "skip"}, {"at": 41, "autopilot": true},
//                {"at": 50, "gui": "Left"}, {"at": 60, "screenshot": "race.png"}]}
// "at" is simulated real time since the start of the run; "after" counts from the previous
// action (or from when "wait_for" found its object active). Every action does one thing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Math.h"

namespace hr {

class Engine;

struct ScriptAction {
    enum class Kind { Click, Hold, Release, Tilt, Key, Rewarded, Autopilot, Gui, Screenshot, Nothing };
    Kind kind = Kind::Nothing;
    std::optional<double> at;
    double after = 0.0;
    std::string waitFor;
    std::string target; // object path, button name, outcome, gui label or file
    glm::vec3 tilt{0.0f};
    Key key = Key::Space;
    bool flag = false;
    std::string where; // "file: /actions/3" for error messages
};

class InputScript {
public:
    // Throws std::runtime_error naming the file and the JSON path of the first mistake.
    static InputScript parse(const std::string& text, const std::string& fileName);
    static InputScript load(const std::string& path);
    // For commands: the script at `path`, or null with one "error: ..." line on stderr.
    static std::unique_ptr<InputScript> loadOrReport(const std::string& path);

    const std::vector<ScriptAction>& actions() const { return actions_; }

private:
    std::vector<ScriptAction> actions_;
};

// Plays a script against a running engine, one frame at a time.
class ScriptPlayer {
public:
    struct Hooks {
        std::function<void(bool)> setAutopilot;
        std::function<void(const std::string&)> setRewardedOutcome;
        std::function<void(const std::string&)> screenshot;
    };
    ScriptPlayer(const InputScript& script, Engine& engine, Hooks hooks);

    // Runs every action that is due at `now` (simulated real seconds). Returns false and sets
    // error() when an action cannot be carried out (a button that is not there, say).
    bool step(double now);
    bool finished() const { return next_ >= script_.actions().size(); }
    const std::string& error() const { return error_; }

private:
    bool run(const ScriptAction& a);
    const InputScript& script_;
    Engine& engine_;
    Hooks hooks_;
    size_t next_ = 0;
    double lastTime_ = 0.0;
    std::optional<double> waitFoundAt_;
    std::string error_;
};

} // namespace hr
