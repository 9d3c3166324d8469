#pragma once
// Which keys and gamepad controls do what, kept in keybindings.json beside the preference store so
// a player can remap them:
//   {"keyboard": {"TurnLeft": ["Left", "A"], "Run": ["Up", "W", "Left Shift"], ...},
//    "gamepad":  {"TurnLeft": ["dpleft", "leftx-"], "Jump": ["a"], "Run": ["righttrigger+"], ...}}
// Keys use SDL's key names, gamepad controls SDL's game-controller button names, or an axis name
// with "+" or "-" for its direction. An action left out keeps its default. A bad file is reported
// in one line naming the file and the place, and the defaults are used.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hr::desktop {

// The actions a player has. Turning presses the on-screen turn buttons; Run and Jump hold the
// virtual buttons of those names; Pause opens the race's pause panel.
inline const std::vector<std::string>& bindingActions() {
    static const std::vector<std::string> a = {"TurnLeft", "TurnRight", "Run",       "Jump",
                                               "Pause",    "Stats",     "Fullscreen"};
    return a;
}

struct Bindings {
    std::map<std::string, std::vector<std::string>> keyboard;
    std::map<std::string, std::vector<std::string>> gamepad;

    static Bindings defaults();
    std::string toJson() const;
};

struct BindingsCheck {
    // Whether a name is a key or a gamepad control this machine knows.
    std::function<bool(const std::string&)> isKey;
    std::function<bool(const std::string&)> isPadControl;
};

// Throws std::runtime_error("<file>: /keyboard/Run/1: unknown key 'Foo'") on the first mistake.
Bindings parseBindings(const std::string& text, const std::string& fileName, const BindingsCheck& check);

struct BindingsLoad {
    Bindings bindings;
    std::string error;    // empty when the file was fine (or was created)
    bool created = false; // the file did not exist and was written with the defaults
};

// Binds `control` alone to `action` in one section (the keyboard's or the gamepad's), taking it from
// any other action there, so one press never does two things. `keepDirections`: the action keeps
// its stick and trigger directions ("leftx-"), which a button press cannot replace.
void rebind(std::map<std::string, std::vector<std::string>>& section, const std::string& action,
            const std::string& control, bool keepDirections);

// The preference keys an in-game rebinding is stored under: the key's SDL key code, the gamepad
// button's SDL button number.
inline std::string storedKeyName(const std::string& action) {
    return "bind_key_" + action;
}
inline std::string storedPadName(const std::string& action) {
    return "bind_pad_" + action;
}

// Reads the file; a missing one is written with the defaults (so it can be found and edited).
BindingsLoad loadBindings(const std::string& path, const BindingsCheck& check);

} // namespace hr::desktop
