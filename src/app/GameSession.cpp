/*
 * Assembles one run in dependency order: component types, preference store, content folder, then
 * the engine, which is handed pointers to the registry, the store and the ad service. The ad pacer
 * comes last because its clock is the engine's.
 */
#include "app/GameSession.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/GameComponents.h"
#include "platform/PrefsLocation.h"
#include "platform/SqlitePrefs.h"

namespace hr {

namespace fs = std::filesystem;

namespace {


// Gives an empty path when the link cannot be read, which findContentRoot tests for.
fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

} // namespace

std::string GameSession::findContentRoot(const std::string& option) {
    if (!option.empty()) return option;
    fs::path dir = executableDir();
    // With an empty dir the candidates would be relative to the working directory, so they are
    // skipped. For /opt/game/bin/horserace the order is /opt/game/bin/content, then
    // /opt/game/content.
    for (fs::path candidate : {dir / "content", dir.parent_path() / "content"})
        if (!dir.empty() && fs::exists(candidate / "scenes")) return candidate.string();
    return HR_SOURCE_CONTENT_DIR;
}

GameSession::GameSession(const Options& o, bool usePersistentDefault) : ads_(adOutcomeFromName(o.ads).value_or(ScriptedAdService::Outcome::Complete)) {
    registerGameComponents(registry_);
    if (o.prefs || usePersistentDefault) {
        fs::path path = resolvePrefsPath(o.prefs ? o.prefs->c_str() : nullptr, std::getenv("XDG_DATA_HOME"),
                                         std::getenv("HOME"));
        auto opened = SqlitePrefs::open(path, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        prefs_ = std::move(opened.prefs);
    } else {
        prefs_ = std::make_unique<MemoryPrefs>();
    }
    contentRoot_ = findContentRoot(o.content);
    engine_ = std::make_unique<Engine>(EngineServices{&registry_, prefs_.get(), &ads_, contentRoot_, o.seed});
    for (auto& c : o.logCategories) engine_->log().echo(c);
    engine_->setDevKeys(o.devKeys);
    // The service paces interstitials itself (none in a fresh store's first races, none soon after
    // another); every request is still counted.
    ads_.pacer().setPacing(AdPacing{});
    ads_.pacer().setStore(prefs_.get());
    ads_.pacer().setTimeSource([this] { return engine_->clock().unscaledTime(); });
}

// The engine goes first, while the registry, store and ad service it points to still exist.
GameSession::~GameSession() { engine_.reset(); }

} // namespace hr
