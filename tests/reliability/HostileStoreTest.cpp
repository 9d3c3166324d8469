// The game started on a preference file that is damaged, foreign, write-protected or on a full disk.
// Each case runs the real binary (`run`, from the splash to the main menu) and checks what a player
// would see: the game runs, says what happened in exactly one line, never deletes the file, and keeps
// the progress that was already saved.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/SqlitePrefs.h"
#include "reliability/ChildProcess.h"
#include "support/TempDir.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Floats as bit patterns so the comparison is exact.
std::map<std::string, std::string> exact(const std::map<std::string, PrefValue>& values) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : values)
        out[key] = std::holds_alternative<int>(value)
                       ? "int " + std::to_string(std::get<int>(value))
                       : "float bits " + std::to_string(std::bit_cast<std::uint32_t>(std::get<float>(value)));
    return out;
}

// What a returning player has saved: past the first-run notice, coins, unlocks, a horse, sliders.
const std::map<std::string, PrefValue>& returningPlayer() {
    static const std::map<std::string, PrefValue> values = {
        {"privacy", 1},        {"firsttime", 1},  {"coin", 777},       {"UnlockedLevel", 4},
        {"current_horse2", 1}, {"Volume", 0.25f}, {"VfxVolume", 0.5f}, {"CurrentPlayerSelect", 2},
    };
    return values;
}

void save(const fs::path& file, const std::map<std::string, PrefValue>& values) {
    auto opened = SqlitePrefs::open(file, nullptr);
    ASSERT_EQ(opened.status, PrefsOpenStatus::Opened);
    for (const auto& [key, value] : values) {
        if (std::holds_alternative<int>(value))
            opened.prefs->setInt(key, std::get<int>(value));
        else
            opened.prefs->setFloat(key, std::get<float>(value));
    }
}

// What the store at `file` holds now, read as the game would read it.
std::map<std::string, PrefValue> stored(const fs::path& file) {
    auto opened = SqlitePrefs::open(file, nullptr, {.readOnly = true});
    EXPECT_EQ(opened.status, PrefsOpenStatus::OpenedReadOnly);
    return opened.prefs->all();
}

struct GameRun {
    test::ChildResult result;
    nlohmann::json report;          // the run's JSON: scene, visible panels, prefs as the game saw them
    std::vector<std::string> lines; // stderr
};

// The whole app from the splash to the main menu: the notice, the wallet and the sound settings all
// read the store, and the sound settings write their sliders on every start.
GameRun startGame(const fs::path& store, test::Launch launch = {}) {
    launch.args = {"run", "--until", "3", "--prefs", store.string(), "--json"};
    GameRun run;
    run.result = test::runGame(launch);
    run.lines = test::splitLines(run.result.err);
    run.report = nlohmann::json::parse(run.result.out, nullptr, false);
    return run;
}

std::map<std::string, nlohmann::json> prefsSeen(const GameRun& run) {
    std::map<std::string, nlohmann::json> out;
    if (run.report.is_object() && run.report.contains("prefs"))
        for (auto& [key, value] : run.report["prefs"].items())
            out[key] = value;
    return out;
}

void expectRanToTheEnd(const GameRun& run) {
    ASSERT_EQ(run.result.failure, "");
    EXPECT_EQ(run.result.signal, 0) << "the game died of signal " << run.result.signal;
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    ASSERT_TRUE(run.report.is_object()) << "no JSON report: " << run.result.out;
}

// The saved progress reached the game: a returning player lands in the main menu with their coins.
void expectReturningPlayerServed(const GameRun& run) {
    auto seen = prefsSeen(run);
    EXPECT_EQ(run.report["scene"], "MainMenu");
    EXPECT_EQ(seen["coin"], 777);
    EXPECT_EQ(seen["UnlockedLevel"], 4);
    EXPECT_EQ(seen["current_horse2"], 1);
}

// Defaults: a first launch, which stops at the first-run notice.
void expectFirstLaunch(const GameRun& run) {
    auto seen = prefsSeen(run);
    EXPECT_EQ(seen.count("coin"), 0u);
    EXPECT_EQ(seen["privacy"], 1) << "the notice was shown and remembered";
    EXPECT_THAT(run.report["visible"].dump(), HasSubstr("Canvas/Notice"));
}

class HostileStore : public ::testing::Test {
protected:
    void SetUp() override {
        temp = std::make_unique<test::TempDir>("hostile");
        dir = temp->path();
        fs::permissions(dir, fs::perms::all); // another user may need to reach it
        store = dir / "prefs.sqlite";
    }
    void TearDown() override {
        for (const auto& undo : cleanups)
            undo();
        temp.reset();
    }

    std::unique_ptr<test::TempDir> temp;
    fs::path dir;
    fs::path store;
    std::vector<std::function<void()>> cleanups;
};

// --- Files that are not a usable store: moved aside untouched, the game starts fresh. ---

struct Unusable {
    const char* name;
    void (*make)(const fs::path& file);
    const char* reason; // what the one line says about the file
};

void PrintTo(const Unusable& u, std::ostream* out) {
    *out << u.name;
}

void execSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A store big enough that cutting it leaves pages the schema points at.
void saveLongCareer(const fs::path& file) {
    std::map<std::string, PrefValue> values = returningPlayer();
    for (int i = 0; i < 300; ++i)
        values["current_horse" + std::to_string(100 + i)] = i;
    save(file, values);
}

const Unusable kUnusable[] = {
    {"GarbageBytes",
     [](const fs::path& f) {
         std::string bytes;
         for (int i = 0; i < 4096; ++i)
             bytes += static_cast<char>((i * 7919 + 13) % 251);
         writeBytes(f, bytes);
     },
     "file is not a database"},
    {"TruncatedInsideTheHeader",
     [](const fs::path& f) {
         saveLongCareer(f);
         fs::resize_file(f, 60);
     },
     "truncated"},
    {"TruncatedToHalf",
     [](const fs::path& f) {
         saveLongCareer(f);
         fs::resize_file(f, fs::file_size(f) / 2);
     },
     "malformed"},
    {"AnotherProgramsDatabase",
     [](const fs::path& f) { execSql(f, "CREATE TABLE scores (name TEXT, points INTEGER);"); },
     "wrong schema: it has no prefs table"},
    {"PrefsTableOfAnotherShape",
     [](const fs::path& f) {
         execSql(f, "CREATE TABLE prefs (name TEXT PRIMARY KEY, setting REAL); PRAGMA user_version = 1;");
     },
     "wrong schema: its prefs table has other columns"},
};

class UnusableStore : public HostileStore, public ::testing::WithParamInterface<Unusable> {};

TEST_P(UnusableStore, IsMovedAsideAndTheGameStartsWithDefaults) {
    GetParam().make(store);
    const std::string original = readBytes(store);
    ASSERT_FALSE(original.empty());

    const GameRun run = startGame(store);
    expectRanToTheEnd(run);
    expectFirstLaunch(run);
    const fs::path aside = store.string() + ".broken-1";
    ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
    EXPECT_THAT(run.lines[0],
                StartsWith("prefs: " + store.string() + " is not a readable preference store ("));
    EXPECT_THAT(run.lines[0], HasSubstr(GetParam().reason));
    EXPECT_THAT(run.lines[0], HasSubstr("moved it to " + aside.string() + " and started with defaults"));
    EXPECT_EQ(readBytes(aside), original) << "the unreadable file is kept as it was";

    // The fresh store took the session's progress, and the next start is a quiet one.
    EXPECT_EQ(exact(stored(store)), exact({{"privacy", 1}}));
    const GameRun again = startGame(store);
    expectRanToTheEnd(again);
    EXPECT_TRUE(again.lines.empty()) << again.result.err;
    EXPECT_EQ(readBytes(aside), original);
}

INSTANTIATE_TEST_SUITE_P(Game, UnusableStore, ::testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A write-protected store: read, never written, one line when the first write fails. ---

// Root writes through permission bits, so for root the file is made immutable, or, where the file
// system refuses that, the game runs as another user.
struct WriteProtection {
    std::string how;
    std::optional<uid_t> user;
};

std::optional<WriteProtection> protect(const fs::path& file, std::vector<std::function<void()>>& cleanups,
                                       std::string& whyNot) {
    if (geteuid() != 0) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return WriteProtection{"read-only permissions", std::nullopt};
    }
    const int fd = open(file.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        const int immutable = flags | FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0) {
            cleanups.push_back([file, flags] {
                const int undo = open(file.c_str(), O_RDONLY);
                int restored = flags;
                if (undo >= 0) ioctl(undo, FS_IOC_SETFLAGS, &restored);
                if (undo >= 0) close(undo);
            });
            close(fd);
            return WriteProtection{"the immutable attribute", std::nullopt};
        }
    }
    whyNot = std::string("cannot make the file immutable: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    // Another user: the file and its folder readable, the file not writable for them.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string exe = HR_HORSERACE_EXE;
    if (access(exe.c_str(), X_OK) != 0) return std::nullopt;
    return WriteProtection{"read-only permissions for user 65534", uid_t(65534)};
}

TEST_F(HostileStore, WriteProtectedStoreServesTheSavedProgressAndKeepsChangesForTheSession) {
    save(store, returningPlayer());
    const std::string before = readBytes(store);
    std::string whyNot;
    const auto protection = protect(store, cleanups, whyNot);
    if (!protection) GTEST_SKIP() << whyNot << ", and the game cannot run as another user";
    std::printf("[ read-only ] protected by %s\n", protection->how.c_str());

    const GameRun run = startGame(store, {.user = protection->user});
    if (protection->user && run.result.exitCode == 127 && !run.result.failure.empty())
        GTEST_SKIP() << whyNot << ", and user 65534 cannot start the game from here";
    expectRanToTheEnd(run);
    expectReturningPlayerServed(run);
    ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
    EXPECT_THAT(run.lines[0], StartsWith("prefs: could not save to " + store.string() + " ("));
    EXPECT_THAT(run.lines[0], HasSubstr("changes are kept for this session only"));

    EXPECT_EQ(readBytes(store), before);
    for (const auto& undo : cleanups)
        undo();
    cleanups.clear();
    EXPECT_EQ(exact(stored(store)), exact(returningPlayer()));
    EXPECT_FALSE(fs::exists(store.string() + ".broken-1"));
}

// --- A full disk: the saved progress is served, nothing new can be written. ---

// A small tmpfs filled to the last byte when the machine lets tests mount; a file size limit in the
// game's process (RLIMIT_FSIZE, SIGXFSZ ignored) otherwise, and always as the second way, so both the
// ENOSPC and the EFBIG paths run wherever they can.
struct FullDisk {
    const char* name;
    bool tmpfs;
};

void PrintTo(const FullDisk& f, std::ostream* out) {
    *out << f.name;
}

class FullDiskStore : public HostileStore, public ::testing::WithParamInterface<FullDisk> {
protected:
    // Prepares `where` (a folder) so that later writes in it fail; returns the child's set-up.
    std::optional<test::Launch> fillUp(const fs::path& where, std::string& skip) {
        if (!GetParam().tmpfs) return test::Launch{.fileSizeLimit = 4096};
        if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0) {
            skip = std::string("mounting a tmpfs was refused (") + std::strerror(errno) +
                   "); the file-size-limit case covers a full disk here";
            return std::nullopt;
        }
        cleanups.insert(cleanups.begin(), [where] { umount2(where.c_str(), MNT_DETACH); });
        return test::Launch{};
    }
    void fill(const fs::path& where) {
        if (!GetParam().tmpfs) return;
        std::ofstream filler(where / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            filler.flush();
        filler.close();
        // The last partial page too: nothing at all is left.
        std::ofstream tail(where / "filler-tail", std::ios::binary);
        while (tail.put('x'))
            tail.flush();
    }
};

TEST_P(FullDiskStore, SavedProgressIsServedAndKept) {
    const fs::path where = dir / "disk";
    fs::create_directories(where);
    std::string skip;
    auto launch = fillUp(where, skip);
    if (!launch) GTEST_SKIP() << skip;
    std::printf("[ full disk ] %s\n",
                GetParam().tmpfs ? "tmpfs of 256 KiB filled up" : "RLIMIT_FSIZE of 4 KiB");
    const fs::path file = where / "prefs.sqlite";
    save(file, returningPlayer());
    fill(where);
    const std::string before = readBytes(file);

    const GameRun run = startGame(file, *launch);
    expectRanToTheEnd(run);
    expectReturningPlayerServed(run);
    ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
    EXPECT_THAT(run.lines[0], StartsWith("prefs: could not save to " + file.string() + " ("));
    EXPECT_THAT(run.lines[0], HasSubstr("kept for this session"));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(fs::exists(file.string() + ".broken-1"));

    // Once there is room again, everything saved before is there.
    fs::remove(where / "filler");
    fs::remove(where / "filler-tail");
    EXPECT_EQ(exact(stored(file)), exact(returningPlayer()));
}

TEST_P(FullDiskStore, FirstLaunchRunsOnDefaultsAndTheNextLaunchIsClean) {
    const fs::path where = dir / "disk";
    fs::create_directories(where);
    std::string skip;
    auto launch = fillUp(where, skip);
    if (!launch) GTEST_SKIP() << skip;
    fill(where);
    const fs::path file = where / "prefs.sqlite";

    const GameRun run = startGame(file, *launch);
    expectRanToTheEnd(run);
    expectFirstLaunch(run);
    ASSERT_EQ(run.lines.size(), 1u) << run.result.err;
    EXPECT_THAT(run.lines[0], StartsWith("prefs: "));
    EXPECT_THAT(run.lines[0], HasSubstr(file.string()));

    // With room again the game starts cleanly: whatever the full disk left is no broken store.
    fs::remove(where / "filler");
    fs::remove(where / "filler-tail");
    const GameRun later = startGame(file);
    expectRanToTheEnd(later);
    EXPECT_TRUE(later.lines.empty()) << later.result.err;
    EXPECT_FALSE(fs::exists(file.string() + ".broken-1"));
}

INSTANTIATE_TEST_SUITE_P(Game, FullDiskStore,
                         ::testing::Values(FullDisk{"Tmpfs", true}, FullDisk{"FileSizeLimit", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace hr
