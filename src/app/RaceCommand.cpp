#include "app/RaceCommand.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "session/GameSession.h"
#include "app/HeadlessPlayer.h"
#include "platform/TextEscape.h"
#include "app/RaceObserver.h"
#include "platform/LoadError.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

int runRaceCommand(const Options& o) {
    std::unique_ptr<InputScript> script;
    if (!o.script.empty() && !(script = InputScript::loadOrReport(o.script))) return 1;
    return runRace(o, script.get());
}

int runRace(const Options& o, const InputScript* script) {
    GameSession session(o, false);
    Engine& engine = session.engine();
    Prefs& prefs = session.prefs();
    if (o.level) PlayerPrefsManager::setCurrentLevel(*o.level);
    if (o.horse >= 0) prefs.setInt(PrefKeys::kCurrentPlayerSelect, o.horse);
    RaceObserver observer(engine, prefs);
    try {
        engine.scenes().loadNow("GamePlay");
    } catch (const LoadError& e) {
        std::fprintf(stderr, "error: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
    std::unique_ptr<HeadlessPlayer> playerPtr;
    try {
        playerPtr = std::make_unique<HeadlessPlayer>(session, script, o.autopilot, static_cast<float>(o.autopilotSkill));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    HeadlessPlayer& player = *playerPtr;

    const double dt = 1.0 / 60.0;
    const long maxFrames = static_cast<long>(o.maxSeconds / dt);
    auto wallStart = std::chrono::steady_clock::now(); // reporting only; never read by game logic
    long frame = 0;
    double nextProgress = 1.0;
    for (; frame < maxFrames; ++frame) {
        if (o.startClock && frame == 1) observer.startClockWithoutHorse();
        if (!player.beforeFrame(frame * dt)) return 1;
        engine.frameSeconds(dt);
        observer.afterFrame();
        if (observer.finished()) {
            ++frame;
            break;
        }
        if (!o.json && (frame + 1) * dt >= nextProgress) {
            std::printf("%s\n", observer.progressLine().c_str());
            std::fflush(stdout);
            nextProgress += 1.0;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    nlohmann::ordered_json report = observer.report(frame * dt, wall);
    if (o.json)
        std::printf("%s\n", report.dump().c_str());
    else
        std::printf("%s", observer.summary(report).c_str());
    return engine.contentErrors() > 0 ? 1 : 0;
}

} // namespace hr
