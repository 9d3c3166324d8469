#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/HeadlessPlayer.h"
#include "app/RaceCommand.h"
#include "platform/LoadError.h"
#include "platform/RectTransform.h"
#include "platform/Scene.h"
#include "platform/TextEscape.h"
#include "session/GameSession.h"

namespace hr {

namespace {

// The panels a player sees: active children of every canvas.
std::vector<std::string> visiblePanels(const Scene& scene) {
    std::vector<std::string> out;
    for (auto& o : scene.objects()) {
        if (!o->activeInHierarchy() || !o->getComponent<Canvas>()) continue;
        for (Transform* c : o->transform().children())
            if (c->sceneObject().activeSelf()) out.push_back(o->name() + "/" + c->sceneObject().name());
    }
    return out;
}

} // namespace

int runAppCommand(const Options& o) {
    std::unique_ptr<InputScript> script;
    if (!o.script.empty() && !(script = InputScript::loadOrReport(o.script))) return 1;
    GameSession session(o, false); // never the player's store unless --prefs names it
    Engine& engine = session.engine();
    try {
        engine.scenes().loadNow(0);
    } catch (const LoadError& e) {
        std::fprintf(stderr, "error: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
    HeadlessPlayer player(session, script.get(), o.autopilot);
    const double dt = 1.0 / 60.0;
    // Without a script or a limit, run long enough to reach the main menu and settle.
    double until = o.until ? *o.until : (script ? 3600.0 : 10.0);
    long frames = std::lround(until / dt);
    for (long f = 0; f < frames; ++f) {
        if (!player.beforeFrame(f * dt)) return 1;
        if (player.scriptFinished() && !o.until) break;
        engine.frameSeconds(dt);
        if (engine.app().quitRequested()) break;
    }
    nlohmann::ordered_json r;
    r["scene"] = engine.scene().name();
    r["visible"] = visiblePanels(engine.scene());
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    for (auto& [k, v] : session.prefs().all()) {
        if (std::holds_alternative<int>(v))
            prefs[k] = std::get<int>(v);
        else
            prefs[k] = std::get<float>(v);
    }
    r["prefs"] = prefs;
    // Names come from content and keys from the store file: a key that is not UTF-8 must not stop
    // the report, nor a control byte in one reach the terminal.
    if (o.json) {
        std::printf("%s\n", r.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    } else {
        std::printf("scene    %s\n", oneLine(r["scene"].get<std::string>()).c_str());
        for (auto& v : r["visible"])
            std::printf("visible  %s\n", oneLine(v.get<std::string>()).c_str());
        for (auto& [k, v] : prefs.items())
            std::printf("pref     %s = %s\n", oneLine(k).c_str(), v.dump().c_str());
    }
    return engine.contentErrors() > 0 ? 1 : 0;
}

} // namespace hr
