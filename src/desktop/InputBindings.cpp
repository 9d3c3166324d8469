/*
 * Turns the key binding file into lists of control names per action, and writes the defaults out
 * when there is no file. loadBindings starts from Bindings::defaults and hands the text to
 * parseBindings, which lays the file's sections over a fresh set of defaults through readSection.
 * The first mistake throws from fail, and loadBindings turns that into an error line with the
 * defaults in place. rebind works later, on one section of a loaded set, to move a control to
 * another action.
 */
#include "desktop/InputBindings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/TextEscape.h"

namespace hr::desktop {

namespace {

using Json = nlohmann::ordered_json;

// One line whatever the file holds: a key name may carry a newline or an escape sequence.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(oneLine(where + ": " + what));
}

void readSection(const Json& j, const std::string& file, const std::string& section,
                 std::map<std::string, std::vector<std::string>>& out,
                 const std::function<bool(const std::string&)>& known, const char* kind) {
    // Lists are replaced whole, not merged: {"Jump": ["J"]} drops the default Space. Actions the
    // section leaves out keep what the caller already put in `out`, and an empty list leaves an
    // action with no control.
    std::string base = file + ": /" + section;
    if (!j.is_object()) fail(base, "expected an object of actions");
    const auto& actions = bindingActions();
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string where = base + "/" + it.key();
        if (std::find(actions.begin(), actions.end(), it.key()) == actions.end())
            fail(where, "unknown action '" + it.key() + "'");
        const Json& list = it.value();
        if (!list.is_array()) fail(where, "expected a list of names");
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); ++i) {
            std::string w = where + "/" + std::to_string(i);
            if (!list[i].is_string()) fail(w, "expected a name");
            std::string name = list[i].get<std::string>();
            // An empty `known` function skips the name check, so names can be read without a
            // device to ask.
            if (known && !known(name)) fail(w, std::string("unknown ") + kind + " '" + name + "'");
            names.push_back(name);
        }
        out[it.key()] = names;
    }
}

} // namespace

Bindings Bindings::defaults() {
    Bindings b;
    b.keyboard = {{"TurnLeft", {"Left", "A"}},
                  {"TurnRight", {"Right", "D"}},
                  {"Run", {"Up", "W", "Left Shift", "Right Shift"}},
                  {"Jump", {"Space"}},
                  {"Pause", {"Escape"}},
                  {"Stats", {"F3"}},
                  {"Fullscreen", {"F11"}}};
    b.gamepad = {{"TurnLeft", {"dpleft", "leftx-"}},
                 {"TurnRight", {"dpright", "leftx+"}},
                 {"Run", {"righttrigger+"}},
                 {"Jump", {"a"}},
                 {"Pause", {"start"}},
                 {"Stats", {}},
                 {"Fullscreen", {}}};
    return b;
}

std::string Bindings::toJson() const {
    Json j;
    for (auto* section : {&keyboard, &gamepad}) {
        Json s = Json::object();
        // Walks bindingActions rather than the map, which would sort the names; ordered_json then
        // keeps that order in the file. An action missing from the map is written as an empty
        // list, which reads back as unbound, not as the default.
        for (auto& a : bindingActions()) {
            auto it = section->find(a);
            s[a] = it == section->end() ? Json::array() : Json(it->second);
        }
        j[section == &keyboard ? "keyboard" : "gamepad"] = s;
    }
    return j.dump(2) + "\n";
}

Bindings parseBindings(const std::string& text, const std::string& file, const BindingsCheck& check) {
    Json j;
    // parse_error derives from Json::exception, so it has to be caught first to report the byte
    // position.
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error& e) {
        fail(file, "malformed JSON at byte " + std::to_string(e.byte));
    } catch (const Json::exception& e) {
        // A number too large for a double is refused as out_of_range, not as a parse error.
        fail(file, std::string("malformed JSON: ") + e.what());
    }
    if (!j.is_object()) fail(file + ": /", "expected an object with \"keyboard\" and \"gamepad\"");
    // A missing section or action falls back to these, so "{}" gives the complete defaults.
    Bindings b = Bindings::defaults();
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "keyboard")
            readSection(it.value(), file, "keyboard", b.keyboard, check.isKey, "key");
        else if (it.key() == "gamepad")
            readSection(it.value(), file, "gamepad", b.gamepad, check.isPadControl, "gamepad control");
        else
            fail(file + ": /" + it.key(),
                 "unknown section '" + it.key() + "' (expected keyboard or gamepad)");
    }
    return b;
}

void rebind(std::map<std::string, std::vector<std::string>>& section, const std::string& action,
            const std::string& control, bool keepDirections) {
    // The control is also taken from `action` itself, so it cannot end up there twice. Binding "W"
    // to Jump leaves Run with Up, Left Shift and Right Shift.
    for (auto& [other, controls] : section)
        controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
    // With `keepDirections`, TurnLeft {"dpleft", "leftx-"} rebound to "x" becomes {"x", "leftx-"}.
    // Keyboard sections must pass false, as the minus key's own name ends in "-".
    std::vector<std::string> kept;
    if (keepDirections)
        for (const std::string& c : section[action])
            if (!c.empty() && (c.back() == '+' || c.back() == '-')) kept.push_back(c);
    // The new control goes first, where a display that shows just the start of the list will
    // include it.
    kept.insert(kept.begin(), control);
    section[action] = kept;
}

BindingsLoad loadBindings(const std::string& path, const BindingsCheck& check) {
    BindingsLoad r;
    r.bindings = Bindings::defaults();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // Tells a missing file from one that exists but cannot be opened; the second is reported
        // and left untouched.
        if (!std::filesystem::exists(path, ec)) {
            auto dir = std::filesystem::path(path).parent_path();
            if (!dir.empty()) std::filesystem::create_directories(dir, ec);
            std::ofstream out(path, std::ios::binary);
            // If the file cannot be written, `created` stays false and the defaults still apply.
            if (out) {
                out << r.bindings.toJson();
                r.created = true;
            }
        } else {
            r.error = path + ": cannot read the key bindings; using the defaults";
        }
        return r;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        r.bindings = parseBindings(ss.str(), path, check);
    } catch (const std::exception& e) {
        r.error = std::string(e.what()) + "; using the default key bindings";
        r.bindings = Bindings::defaults();
    }
    return r;
}

} // namespace hr::desktop
