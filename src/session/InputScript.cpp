/*
 * Turns a JSON script into a list of timed actions and plays them against a running engine. parse
 * checks the whole script up front and names the file and JSON path of the first fault, so a bad
 * script is refused before anything runs. ScriptPlayer::step then walks the list strictly in
 * order, running what is due and stopping at the first action that has to wait. run carries out
 * one action through the input, the scene, the GUI or a hook supplied by the front end.
 */
#include "session/InputScript.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/TextEscape.h"

namespace hr {

namespace {

using Json = nlohmann::json;

// Names are compared exactly, case included: "Space" is accepted, "space" is refused as an unknown
// key.
const std::pair<const char*, Key> kKeys[] = {
    {"Space", Key::Space}, {"P", Key::P},           {"Q", Key::Q},   {"Escape", Key::Escape},
    {"Left", Key::Left},   {"Right", Key::Right},   {"Up", Key::Up}, {"Down", Key::Down},
    {"A", Key::A},         {"D", Key::D},           {"W", Key::W},   {"S", Key::S},
    {"Shift", Key::Shift}, {"Return", Key::Return}, {"F1", Key::F1}, {"F3", Key::F3}};

// Marked noreturn because the callers go on as if the check had passed; number, for one, reads the
// value straight after it.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

double number(const Json& j, const std::string& where) {
    if (!j.is_number() || j.get<double>() < 0) fail(where, "expected a number of seconds (0 or more)");
    return j.get<double>();
}

std::string text(const Json& j, const std::string& where) {
    if (!j.is_string() || j.get<std::string>().empty()) fail(where, "expected a non-empty string");
    return j.get<std::string>();
}

} // namespace

// Accepts either a bare list of actions or an object whose only key is "actions". Throws
// std::runtime_error on the first fault, so a script that is returned has passed every check here.
InputScript InputScript::parse(const std::string& src, const std::string& fileName) {
    Json j;
    try {
        j = Json::parse(src);
    } catch (const Json::parse_error& e) {
        fail(fileName, "malformed JSON at byte " + std::to_string(e.byte));
    } catch (const Json::exception& e) {
        // A number too large for a double is refused as out_of_range, not as a parse error.
        fail(fileName, std::string("malformed JSON: ") + e.what());
    }
    const Json* list = &j;
    if (j.is_object()) {
        // Unknown keys are looked for before the missing list, so a misspelt "action" is reported
        // by its own name and not as a missing "actions".
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "actions") fail(fileName + ": /" + it.key(), "unknown key '" + it.key() + "'");
        if (!j.contains("actions")) fail(fileName + ": /", "a script needs an \"actions\" list");
        list = &j["actions"];
    }
    // Keeps error paths true to the form used: the third action is /actions/2 in an object and /2
    // in a bare list.
    std::string base = j.is_object() ? "/actions/" : "/";
    if (!list->is_array()) fail(fileName + ": " + base, "expected a list of actions");
    InputScript s;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& a = (*list)[i];
        std::string where = fileName + ": " + base + std::to_string(i);
        if (!a.is_object()) fail(where, "expected an action object");
        ScriptAction act;
        act.where = where;
        // Counts the keys that do something, as opposed to the timing keys "at", "after" and
        // "wait_for".
        int doing = 0;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& k = it.key();
            std::string w = where + "/" + k;
            const Json& v = it.value();
            if (k == "at") {
                act.at = number(v, w);
            } else if (k == "after") {
                act.after = number(v, w);
            } else if (k == "wait_for") {
                act.waitFor = text(v, w);
            } else {
                // Any key that is not about timing lands here and is counted, then either sets the
                // kind or is refused as unknown.
                ++doing;
                if (k == "click") {
                    act.kind = ScriptAction::Kind::Click;
                    act.target = text(v, w);
                } else if (k == "hold" || k == "release") {
                    act.kind = k == "hold" ? ScriptAction::Kind::Hold : ScriptAction::Kind::Release;
                    act.target = text(v, w);
                } else if (k == "tilt") {
                    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
                        !v[2].is_number())
                        fail(w, "expected [x, y, z]");
                    act.kind = ScriptAction::Kind::Tilt;
                    act.tilt = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
                } else if (k == "key") {
                    std::string name = text(v, w);
                    bool found = false;
                    for (auto& [n, key] : kKeys)
                        if (name == n) {
                            act.key = key;
                            found = true;
                        }
                    if (!found) fail(w, "unknown key '" + name + "'");
                    act.kind = ScriptAction::Kind::Key;
                } else if (k == "rewarded") {
                    std::string o = text(v, w);
                    // Checked while parsing because the hook receives the outcome as plain text,
                    // and a typo would otherwise show up only in the middle of a run.
                    if (o != "complete" && o != "skip" && o != "fail")
                        fail(w, "expected complete, skip or fail");
                    act.kind = ScriptAction::Kind::Rewarded;
                    act.target = o;
                } else if (k == "autopilot") {
                    if (!v.is_boolean()) fail(w, "expected true or false");
                    act.kind = ScriptAction::Kind::Autopilot;
                    act.flag = v.get<bool>();
                } else if (k == "gui") {
                    act.kind = ScriptAction::Kind::Gui;
                    act.target = text(v, w);
                } else if (k == "screenshot") {
                    act.kind = ScriptAction::Kind::Screenshot;
                    act.target = text(v, w);
                } else {
                    fail(w, "unknown key '" + k + "'");
                }
            }
        }
        // Zero is allowed: an action with timing keys alone is a pure pause, such as {"after": 2}.
        if (doing > 1) fail(where, "an action does one thing");
        // "at" is an absolute time while the other two are relative, so they cannot be combined.
        // An "after" of 0 beside "at" passes, since it adds no delay.
        if (act.at && (!act.waitFor.empty() || act.after > 0))
            fail(where, "\"at\" goes without \"after\" and \"wait_for\"");
        s.actions_.push_back(act);
    }
    return s;
}

InputScript InputScript::load(const std::string& path) {
    // Binary mode keeps the bytes as they are in the file, so the byte number in a parse error
    // points at the right place.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read the script");
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

// For callers that want a message and not an exception: the error goes to stderr on one line and
// the result is null, which the caller must check.
std::unique_ptr<InputScript> InputScript::loadOrReport(const std::string& path) {
    try {
        return std::make_unique<InputScript>(load(path));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", oneLine(e.what()).c_str());
        return nullptr;
    }
}

ScriptPlayer::ScriptPlayer(const InputScript& script, Engine& engine, Hooks hooks)
    : script_(script), engine_(engine), hooks_(std::move(hooks)) {}

// Runs every action that is due, so several can happen in one call. Returns false only when an
// action fails; true means either still waiting or finished.
bool ScriptPlayer::step(double now) {
    while (next_ < script_.actions().size()) {
        const ScriptAction& a = script_.actions()[next_];
        double due;
        // List order still rules: an action "at" 5 placed after one "at" 10 runs at 10, straight
        // after it.
        if (a.at) {
            due = *a.at;
        } else if (!a.waitFor.empty()) {
            // The moment the object is first found is kept, so the delay counts from there even if
            // the object goes away again. Found at 12.0 with "after" 1.5, the action is due at
            // 13.5.
            if (!waitFoundAt_) {
                if (!engine_.hasScene() || !engine_.scene().find(a.waitFor)) return true;
                waitFoundAt_ = now;
            }
            due = *waitFoundAt_ + a.after;
        } else {
            // Counts from when the previous action really ran, not from when it was due. If that
            // was due at 2.0 but ran at 2.03, an "after" of 1 falls at 3.03.
            due = lastTime_ + a.after;
        }
        // The small allowance absorbs rounding in summed frame times: ten steps of 0.1 add up to
        // just under 1.0 and would otherwise miss an action due at 1.
        if (now + 1e-9 < due) return true;
        // Moves on before running, so a failed action is not repeated by another call, and clears
        // the found time so the next "wait_for" starts its own search.
        ++next_;
        waitFoundAt_.reset();
        lastTime_ = now;
        if (!run(a)) return false;
    }
    return true;
}

bool ScriptPlayer::run(const ScriptAction& a) {
    Input& in = engine_.input();
    switch (a.kind) {
    case ScriptAction::Kind::Click: {
        SceneObject* o = engine_.hasScene() ? engine_.scene().find(a.target) : nullptr;
        Button* b = o ? o->getComponent<Button>() : nullptr;
        // A missing object and an object without a Button both end the script with an error that
        // names the action and the scene.
        if (!b) {
            error_ = a.where + ": no active button at '" + a.target + "' in scene " +
                     (engine_.hasScene() ? engine_.scene().name() : std::string("(none)"));
            return false;
        }
        // A button that refuses the click is only logged; the script carries on.
        if (!b->click()) engine_.log().debug("script: button '" + a.target + "' is not interactable");
        return true;
    }
    // The button stays down until a later "release" of the same name. The name is not checked
    // here, so a typo raises no error.
    case ScriptAction::Kind::Hold:
        in.setButton(a.target, true);
        return true;
    case ScriptAction::Kind::Release:
        in.setButton(a.target, false);
        return true;
    case ScriptAction::Kind::Tilt:
        in.setAcceleration(a.tilt);
        return true;
    case ScriptAction::Kind::Key:
        in.pressKey(a.key);
        return true;
    case ScriptAction::Kind::Rewarded:
        // Hooks are optional. Without this one the action passes quietly, as it does for the
        // autopilot; only a skipped screenshot is logged.
        if (hooks_.setRewardedOutcome) hooks_.setRewardedOutcome(a.target);
        return true;
    case ScriptAction::Kind::Autopilot:
        if (hooks_.setAutopilot) hooks_.setAutopilot(a.flag);
        return true;
    case ScriptAction::Kind::Gui:
        engine_.gui().click(a.target);
        return true;
    case ScriptAction::Kind::Screenshot:
        if (hooks_.screenshot)
            hooks_.screenshot(a.target);
        else
            engine_.log().debug("script: screenshots need the desktop game; skipped " + a.target);
        return true;
    case ScriptAction::Kind::Nothing:
        return true;
    }
    // Each case above returns, so this is reached only by a kind that matches none of them.
    return true;
}

} // namespace hr
