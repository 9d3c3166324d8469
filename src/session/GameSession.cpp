#include "session/GameSession.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/BakedContent.h"
#include "platform/PrefsLocation.h"
#include "platform/SqlitePrefs.h"
#include "session/GameComponents.h"

namespace hr {

namespace fs = std::filesystem;

namespace {

// One line per step of a preference write, for `--log prefs`: a test that kills the game reads these
// to know which values had reached the file.
std::string describeWrite(const PrefsWrite& w) {
    std::string line = w.stage == PrefsWrite::Stage::Saved ? "saved " : "write ";
    if (w.allKeys) return line + "every key deleted";
    line += nlohmann::json(std::string(w.key)).dump();
    if (!w.value) return line + " deleted";
    char number[32];
    std::to_chars_result r{};
    if (const int* i = std::get_if<int>(w.value)) {
        line += " = int ";
        r = std::to_chars(number, number + sizeof number, *i);
    } else {
        line += " = float ";
        r = std::to_chars(number, number + sizeof number, std::get<float>(*w.value));
    }
    return line.append(number, r.ptr);
}

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

} // namespace

void GameSession::useBakedContent(Resources& resources, Log* log) {
    const fs::path dir = executableDir();
    if (dir.empty()) return;
    fs::path pack = dir / "baked" / "content.bin";
    std::error_code ec;
    if (!fs::exists(pack, ec)) return;
    resources.useBakedContent(std::make_shared<BakedContent>(std::move(pack)),
                              [log](const std::string& line, bool damaged) {
                                  if (!log) return;
                                  log->write("content", line);
                                  if (damaged) std::fprintf(stderr, "content: %s\n", line.c_str());
                              });
}

std::string GameSession::findContentRoot(const std::string& option) {
    if (!option.empty()) return option;
    fs::path dir = executableDir();
    for (const fs::path& candidate : {dir / "content", dir.parent_path() / "content"})
        if (!dir.empty() && fs::exists(candidate / "scenes")) return candidate.string();
    return HR_SOURCE_CONTENT_DIR;
}

GameSession::GameSession(const Options& o, bool usePersistentDefault, AdService* ads)
    : ads_(adOutcomeFromName(o.ads).value_or(ScriptedAdService::Outcome::Complete)) {
    registerGameComponents(registry_);
    std::string saveDir; // replays are kept beside a store that lasts, never beside a throwaway one
    if (o.prefs || usePersistentDefault) {
        fs::path path = resolvePrefsPath(o.prefs ? o.prefs->c_str() : nullptr, std::getenv("XDG_DATA_HOME"),
                                         std::getenv("HOME"));
        prefsPath_ = path.string();
        auto opened = SqlitePrefs::open(
            path, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        prefs_ = std::move(opened.prefs);
        saveDir = path.parent_path().string();
    } else {
        prefs_ = std::make_unique<MemoryPrefs>();
    }
    contentRoot_ = findContentRoot(o.content);
    engine_ = std::make_unique<Engine>(
        EngineServices{&registry_, prefs_.get(), ads ? ads : &ads_, contentRoot_, o.seed});
    engine_->setSaveDirectory(saveDir);
    for (auto& c : o.logCategories)
        engine_->log().echo(c);
    if (auto* stored = dynamic_cast<SqlitePrefs*>(prefs_.get()))
        stored->setWriteListener(
            [log = &engine_->log()](const PrefsWrite& w) { log->write("prefs", describeWrite(w)); });
    engine_->setDevKeys(o.devKeys);
    useBakedContent(engine_->resources(), &engine_->log());
    if (ads) return;
    // The service paces interstitials itself (none in a fresh store's first races, none soon after
    // another); every request is still counted.
    ads_.pacer().setPacing(AdPacing{});
    ads_.pacer().setStore(prefs_.get());
    ads_.pacer().setTimeSource([this] { return engine_->clock().unscaledTime(); });
}

#if defined(__SANITIZE_ADDRESS__)
#define HR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define HR_LEAK_CHECKED 1
#endif
#endif

int GameSession::exitWithoutTeardown(int code) {
#ifdef HR_LEAK_CHECKED
    return code;
#else
    if (auto* stored = dynamic_cast<SqlitePrefs*>(prefs_.get())) stored->setWriteListener(nullptr);
    prefs_.reset(); // its destructor makes the last pending writes and closes the file
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
#endif
}

GameSession::~GameSession() {
    // The store outlives the engine's log: a last save on closing must not write into it.
    if (auto* stored = dynamic_cast<SqlitePrefs*>(prefs_.get())) stored->setWriteListener(nullptr);
    engine_.reset();
}

} // namespace hr
