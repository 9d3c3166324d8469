#pragma once
// Everything one run of the game needs, put together: registry, preference store, advertising
// service and the engine, all owned here and torn down in the right order.
#include <memory>
#include <string>

#include "app/Options.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"

namespace hr {

class GameSession {
public:
    // `usePersistentDefault`: without --prefs, open the player's store or a fresh in-memory one
    // (headless races and runs, which must never touch a player's progress).
    GameSession(const Options& options, bool usePersistentDefault);
    ~GameSession();

    Engine& engine() { return *engine_; }
    Prefs& prefs() { return *prefs_; }
    ScriptedAdService& ads() { return ads_; }
    const Registry& registry() const { return registry_; }
    const std::string& contentRoot() const { return contentRoot_; }

    // The content folder: --content, else "content" beside the executable or one level up, else
    // the source tree's.
    static std::string findContentRoot(const std::string& option);

private:
    Registry registry_;
    std::unique_ptr<Prefs> prefs_;
    ScriptedAdService ads_;
    std::string contentRoot_;
    std::unique_ptr<Engine> engine_;
};

} // namespace hr
