#pragma once
// Everything one run of the game needs, put together: registry, preference store, advertising
// service and the engine, all owned here and torn down in the right order. Both front ends (the
// headless commands and the desktop game) run on one of these.
#include <memory>
#include <string>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "session/Options.h"

namespace hr {

class GameSession {
public:
    // `usePersistentDefault`: without --prefs, open the player's store (the game) or a fresh
    // in-memory one (headless races and runs, which must never touch a player's progress).
    // `ads`: the front end's own advertising service (the desktop's card); without one the session
    // runs its scripted service, paced as the game paces interstitials.
    GameSession(const Options& options, bool usePersistentDefault, AdService* ads = nullptr);
    ~GameSession();

    // The headless program's way out: the store's last writes made and the store closed, stdout
    // and stderr flushed, then the process ends with `code` without tearing down the engine and
    // its scene (their memory goes with the process; nothing they hold is written at teardown).
    // A sanitizer build returns `code` and tears down as usual, so its leak check sees every path.
    int exitWithoutTeardown(int code);

    Engine& engine() { return *engine_; }
    Prefs& prefs() { return *prefs_; }
    ScriptedAdService& scriptedAds() { return ads_; }
    // The store's file; empty for a store in memory.
    const std::string& prefsPath() const { return prefsPath_; }
    const Registry& registry() const { return registry_; }
    const std::string& contentRoot() const { return contentRoot_; }

    // The content folder: --content, else "content" beside the executable or one level up, else
    // the source tree's.
    static std::string findContentRoot(const std::string& option);
    // The content's JSON baked by the build (tools/contentbake) lies beside the programs, in
    // baked/content.bin; `resources` reads from it where it matches the JSON, noting each file
    // read as JSON in `log` (and a damaged pack on stderr too). Without the file (tests, a build
    // without the tool) the JSON is read as it always was, silently.
    static void useBakedContent(Resources& resources, Log* log);

private:
    Registry registry_;
    std::unique_ptr<Prefs> prefs_;
    ScriptedAdService ads_;
    std::string contentRoot_;
    std::string prefsPath_;
    std::unique_ptr<Engine> engine_;
};

} // namespace hr
