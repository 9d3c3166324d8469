#include "platform/SqlitePrefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <thread>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Registry.h"

#include "support/TempDir.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

fs::path withSuffix(fs::path path, const std::string& suffix) {
    path += suffix;
    return path;
}

// Runs SQL on the file through a connection of its own, as another program would.
void execSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in: " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of a query, read through a connection of its own.
std::set<std::string> queryColumn(const fs::path& file, const char* sql) {
    std::set<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        rows.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::set<std::string> storedKeys(const fs::path& file) {
    return queryColumn(file, "SELECT key FROM prefs");
}

// Values with floats as bit patterns, so -0.0 and 0.0 (or two NaNs) are told apart.
std::map<std::string, std::pair<char, std::uint32_t>> bits(const std::map<std::string, PrefValue>& values) {
    std::map<std::string, std::pair<char, std::uint32_t>> out;
    for (const auto& [key, value] : values) {
        if (const int* i = std::get_if<int>(&value))
            out[key] = {'i', static_cast<std::uint32_t>(*i)};
        else
            out[key] = {'f', std::bit_cast<std::uint32_t>(std::get<float>(value))};
    }
    return out;
}

class PrefsFile : public ::testing::Test {
protected:
    PrefsFile() { file = dir / "prefs.sqlite"; }

    PrefsOpenResult open(const SqlitePrefsOptions& options = {}) { return open(file, options); }
    PrefsOpenResult open(const fs::path& path, const SqlitePrefsOptions& options = {}) {
        return SqlitePrefs::open(
            path, [this](const std::string& line) { reports.push_back(line); }, options);
    }

    test::TempDir temp{"prefs-test"}; // removed after the test, permissions given back first
    fs::path dir = temp.path();
    fs::path file;
    std::vector<std::string> reports;
};

const float kFloats[] = {0.1f,
                         -0.0f,
                         0.0f,
                         1.0f / 3.0f,
                         16777217.0f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::nextafter(1.0f, 2.0f)};

TEST_F(PrefsFile, ValuesSurviveReopenBitForBit) {
    std::map<std::string, PrefValue> written;
    {
        auto opened = open();
        ASSERT_EQ(opened.status, PrefsOpenStatus::Opened);
        Prefs& prefs = *opened.prefs;
        for (int i : {0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
            prefs.setInt("int." + std::to_string(i), i);
            written["int." + std::to_string(i)] = i;
        }
        for (size_t i = 0; i < std::size(kFloats); ++i) {
            prefs.setFloat("float." + std::to_string(i), kFloats[i]);
            written["float." + std::to_string(i)] = kFloats[i];
        }
        prefs.setInt("overwritten", 1);
        prefs.setInt("overwritten", 2);
        written["overwritten"] = 2;
    }
    auto reopened = open();
    ASSERT_EQ(reopened.status, PrefsOpenStatus::Opened);
    EXPECT_EQ(bits(reopened.prefs->all()), bits(written));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reopened.prefs->getFloat("float.1", 5.0f)),
              std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(PrefsFile, NanComesBackAsNan) {
    open().prefs->setFloat("broken.slider", std::numeric_limits<float>::quiet_NaN());
    auto reopened = open();
    EXPECT_TRUE(std::isnan(reopened.prefs->getFloat("broken.slider", 1.0f)));
}

TEST_F(PrefsFile, ValueSurvivesTheWritingProcessBeingKilled) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No gtest in here: exit codes only, and SIGKILL so nothing gets to close the file cleanly.
        auto opened = SqlitePrefs::open(file, nullptr);
        if (opened.status != PrefsOpenStatus::Opened) _exit(2);
        opened.prefs->setInt("laps", 7);
        opened.prefs->setFloat("volume", 0.3f);
        opened.prefs->setInt("gone", 1);
        opened.prefs->deleteKey("gone");
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // The changes sit in the WAL, uncheckpointed: reading them back exercises crash recovery.
    EXPECT_TRUE(fs::exists(withSuffix(file, "-wal")));

    auto reopened = open();
    ASSERT_EQ(reopened.status, PrefsOpenStatus::Opened);
    EXPECT_EQ(reopened.prefs->getInt("laps"), 7);
    EXPECT_EQ(reopened.prefs->getFloat("volume"), 0.3f);
    EXPECT_FALSE(reopened.prefs->hasKey("gone"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(PrefsFile, KindsStaySeparateAndMissingKeysGiveDefaults) {
    auto check = [](Prefs& prefs) {
        EXPECT_EQ(prefs.getInt("laps", 9), 3);
        EXPECT_EQ(prefs.getFloat("laps", 7.5f), 7.5f);
        EXPECT_EQ(prefs.getFloat("volume", 1.0f), 0.25f);
        EXPECT_EQ(prefs.getInt("volume", -4), -4);
        // Setting the other kind replaces the value and its kind.
        EXPECT_EQ(prefs.getFloat("switched", 0.0f), 1.5f);
        EXPECT_EQ(prefs.getInt("switched", 9), 9);
        EXPECT_EQ(prefs.getInt("missing", 11), 11);
        EXPECT_EQ(prefs.getFloat("missing", 2.0f), 2.0f);
        EXPECT_FALSE(prefs.hasKey("missing"));
        EXPECT_TRUE(prefs.hasKey("laps"));
    };
    {
        auto opened = open();
        opened.prefs->setInt("laps", 3);
        opened.prefs->setFloat("volume", 0.25f);
        opened.prefs->setInt("switched", 4);
        opened.prefs->setFloat("switched", 1.5f);
        check(*opened.prefs);
    }
    check(*open().prefs);
}

TEST_F(PrefsFile, DeletesReachTheFile) {
    {
        auto opened = open();
        for (const char* key : {"a", "b", "c"})
            opened.prefs->setInt(key, 1);
        opened.prefs->deleteKey("b");
        opened.prefs->deleteKey("never-set");
    }
    {
        auto opened = open();
        EXPECT_EQ(bits(opened.prefs->all()), bits({{"a", 1}, {"c", 1}}));
        opened.prefs->deleteAll();
        EXPECT_TRUE(opened.prefs->all().empty());
        EXPECT_TRUE(storedKeys(file).empty());
        opened.prefs->setInt("after", 5);
    }
    EXPECT_EQ(bits(open().prefs->all()), bits({{"after", 5}}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(PrefsFile, KeysAreStoredLiterally) {
    const std::vector<std::string> keys = {
        "it's",
        "\"quoted\"",
        "a; DROP TABLE prefs; --",
        "x', 'int', 1); DROP TABLE prefs; --",
        "' OR 1=1 --",
        "'; CREATE TABLE pwned (x); --",
        "?1 :name @p $v",
        "громкость",
        "馬🐎",
        "",
        std::string("embedded\0nul", 12),
        std::string(5000, 'k'),
    };
    {
        auto opened = open();
        for (size_t i = 0; i < keys.size(); ++i)
            opened.prefs->setInt(keys[i], static_cast<int>(i));
    }
    auto reopened = open();
    ASSERT_EQ(reopened.status, PrefsOpenStatus::Opened);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.prefs->getInt(keys[i], -1), static_cast<int>(i));
    EXPECT_EQ(reopened.prefs->all().size(), keys.size());
    // The file itself holds exactly these bytes as keys, and nothing else was created.
    EXPECT_EQ(storedKeys(file), std::set<std::string>(keys.begin(), keys.end()));
    EXPECT_EQ(queryColumn(file, "SELECT name FROM sqlite_schema"), std::set<std::string>{"prefs"});
}

TEST_F(PrefsFile, EmptyFileBecomesAFreshStore) {
    writeBytes(file, "");
    auto opened = open();
    EXPECT_EQ(opened.status, PrefsOpenStatus::Opened);
    opened.prefs->setInt("laps", 2);
    EXPECT_EQ(storedKeys(file), std::set<std::string>{"laps"});
    EXPECT_TRUE(reports.empty());
}

// Each maker leaves an unusable file at the path.
struct BrokenFile {
    const char* name;
    void (*make)(const fs::path& file);
};

void PrintTo(const BrokenFile& broken, std::ostream* out) {
    *out << broken.name;
}

void makeStoreWithManyKeys(const fs::path& file) {
    auto opened = SqlitePrefs::open(file, nullptr);
    for (int i = 0; i < 400; ++i)
        opened.prefs->setInt("some.rather.long.key.name." + std::to_string(i), i);
}

const BrokenFile kBrokenFiles[] = {
    {"Garbage",
     [](const fs::path& file) {
         std::string bytes;
         for (int i = 0; i < 200; ++i)
             bytes += "these are not the preferences you are looking for\n";
         writeBytes(file, bytes);
     }},
    {"TruncatedInsideHeader",
     [](const fs::path& file) {
         makeStoreWithManyKeys(file);
         fs::resize_file(file, 60);
     }},
    {"TruncatedAfterFirstPages",
     [](const fs::path& file) {
         makeStoreWithManyKeys(file);
         fs::resize_file(file, fs::file_size(file) / 2);
     }},
    {"OtherProgramsDatabase",
     [](const fs::path& file) { execSql(file, "CREATE TABLE scores (name TEXT, points INTEGER);"); }},
    {"PrefsTableWithOtherColumns",
     [](const fs::path& file) {
         execSql(file, "CREATE TABLE prefs (name TEXT PRIMARY KEY, setting REAL); PRAGMA user_version = 1;");
     }},
    {"PrefsTableWithoutSchemaVersion",
     [](const fs::path& file) {
         execSql(file, "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT, value);");
     }},
};

class BrokenPrefsFile : public PrefsFile, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenPrefsFile, IsMovedAsideIntactAndReplacedByAFreshStore) {
    GetParam().make(file);
    const std::string original = readBytes(file);
    ASSERT_FALSE(original.empty());

    auto opened = open();
    EXPECT_EQ(opened.status, PrefsOpenStatus::Recovered);
    EXPECT_TRUE(opened.prefs->all().empty());
    const fs::path moved = withSuffix(file, ".broken-1");
    EXPECT_EQ(opened.movedTo, moved);
    EXPECT_EQ(readBytes(moved), original);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("prefs: " + file.string() + " is not a readable preference store ("));
    EXPECT_THAT(reports[0], HasSubstr("moved it to " + moved.string() + " and started with defaults"));

    opened.prefs->setInt("laps", 4);
    opened.prefs.reset();
    auto reopened = open();
    EXPECT_EQ(reopened.status, PrefsOpenStatus::Opened);
    EXPECT_EQ(reopened.prefs->getInt("laps"), 4);
    EXPECT_EQ(reports.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Prefs, BrokenPrefsFile, ::testing::ValuesIn(kBrokenFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFile, BrokenFileTakesTheFirstFreeNameAndItsCompanionsGoWithIt) {
    kBrokenFiles[0].make(file);
    writeBytes(withSuffix(file, "-wal"), "old wal");
    writeBytes(withSuffix(file, "-shm"), "old shm");
    writeBytes(withSuffix(file, ".broken-1"), "an earlier broken file");

    auto opened = open();
    ASSERT_EQ(opened.status, PrefsOpenStatus::Recovered);
    const fs::path moved = withSuffix(file, ".broken-2");
    EXPECT_EQ(opened.movedTo, moved);
    EXPECT_EQ(readBytes(withSuffix(file, ".broken-1")), "an earlier broken file");
    EXPECT_EQ(readBytes(withSuffix(moved, "-wal")), "old wal");
    EXPECT_EQ(readBytes(withSuffix(moved, "-shm")), "old shm");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(moved.string()));
}

TEST_F(PrefsFile, UnreadableEntriesAreSkippedWithOneReport) {
    // Same columns as the real table but without its checks, as a hand edit could leave it.
    execSql(
        file,
        "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT, value); PRAGMA user_version = 1;"
        "INSERT INTO prefs VALUES ('good', 'int', 5), ('half', 'float', 0.5), ('huge', 'int', 99999999999),"
        "('word', 'int', 'abc'), ('flag', 'bool', 1);");
    auto opened = open();
    // Not this game's table, so a fresh one takes its place, with every entry that reads.
    EXPECT_EQ(opened.status, PrefsOpenStatus::Recovered);
    EXPECT_EQ(bits(opened.prefs->all()), bits({{"good", 5}, {"half", 0.5f}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("with its 2 readable values (ignored 3 unreadable entries, first: "));
}

// A prefs table of the right columns that this game did not define can refuse every write or keep
// it out of sight, so what the player saves would be gone at the next start. It is moved aside as
// it was, and a fresh store starts with every value it held that reads.
TEST_F(PrefsFile, ATableDefinedOtherwiseIsReplacedKeepingItsValues) {
    const std::string columns = "key TEXT NOT NULL PRIMARY KEY, kind TEXT NOT NULL, value";
    const std::string rows = "INSERT INTO prefs VALUES ('coin', 'int', 5), ('Volume', 'float', 0.5);";
    const std::map<std::string, PrefValue> both = {{"coin", 5}, {"Volume", 0.5f}};
    const struct {
        const char* what;
        std::string sql;
        std::map<std::string, PrefValue> kept;
        const char* says;
    } cases[] = {
        // What the fuzzer found: one word of a CHECK changed, so no int could be written.
        {"a CHECK no int passes",
         "CREATE TABLE prefs (" + columns + ", CHECK (kind = 'float' OR typeof(value) = 'floater'));" +
             "PRAGMA ignore_check_constraints = 1;" + rows,
         both, "and started a new one with its 2 readable values"},
        // Every number it took became text: nothing in it reads.
        {"a value column of TEXT affinity",
         "CREATE TABLE prefs (key TEXT NOT NULL PRIMARY KEY, kind TEXT NOT NULL, value TEXT);" + rows,
         {},
         "and started with defaults (ignored 2 unreadable entries, first: key 'coin' of kind 'int' holds "
         "text)"},
        {"keys compared without case",
         "CREATE TABLE prefs (key TEXT COLLATE NOCASE NOT NULL PRIMARY KEY, kind TEXT NOT NULL, value);"
         "INSERT INTO prefs VALUES ('COIN', 'int', 5), ('Volume', 'float', 0.5);",
         {{"COIN", 5}, {"Volume", 0.5f}},
         "and started a new one with its 2 readable values"},
        {"a trigger that undoes writes",
         "CREATE TABLE prefs (" + columns + ");" + rows +
             "CREATE TRIGGER forget AFTER UPDATE ON prefs BEGIN DELETE FROM prefs WHERE key = new.key; END;",
         both, "and started a new one with its 2 readable values"},
        {"a unique index on the values",
         "CREATE TABLE prefs (" + columns + ");" + rows + "CREATE UNIQUE INDEX once ON prefs (value);", both,
         "and started a new one with its 2 readable values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        fs::remove(withSuffix(file, ".broken-1"));
        reports.clear();
        execSql(file, c.sql + "PRAGMA user_version = 1;");
        const std::string original = readBytes(file);
        {
            auto opened = open();
            EXPECT_EQ(opened.status, PrefsOpenStatus::Recovered);
            EXPECT_EQ(readBytes(withSuffix(file, ".broken-1")), original);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_THAT(reports[0], HasSubstr("its prefs table is not defined as this game defines it"));
            EXPECT_THAT(reports[0], HasSubstr(c.says));
            EXPECT_EQ(bits(opened.prefs->all()), bits(c.kept));
            opened.prefs->setInt("coin", 6);
            opened.prefs->setInt("laps", 4);
        }
        auto reopened = open();
        EXPECT_EQ(reopened.status, PrefsOpenStatus::Opened);
        auto expected = c.kept;
        expected["coin"] = 6;
        expected["laps"] = 4;
        EXPECT_EQ(bits(reopened.prefs->all()), bits(expected));
        EXPECT_EQ(reports.size(), 1u) << reports.back();
    }
}

// Whatever is wrong, the player hears about it in exactly one line (no line break from SQLite's
// own message inside it), and a row that breaks the table's checks costs that row, not the store.
TEST_F(PrefsFile, EveryOddStoreIsOneLineAndKeepsEveryReadableRow) {
    const char* kBadRow =
        "PRAGMA ignore_check_constraints = 1; INSERT INTO prefs VALUES ('bad', 'int', 'text');";
    struct Case {
        const char* what;
        std::function<void()> make;
        PrefsOpenStatus status;
        std::vector<std::string> phrases;
        bool keepsCoins;
    } cases[] = {
        {"a row that breaks a CHECK",
         [&] { execSql(file, kBadRow); },
         PrefsOpenStatus::Opened,
         {": ignored 1 unreadable entry (first: key 'bad' of kind 'int' holds text)"},
         true},
        {"a newer schema with an unreadable row",
         [&] { execSql(file, std::string(kBadRow) + "PRAGMA user_version = 2;"); },
         PrefsOpenStatus::OpenedReadOnly,
         {"written by a newer version of the game (schema 2)", "; ignored 1 unreadable entry"},
         true},
        {"damage inside a page past the first",
         [&] {
             makeStoreWithManyKeys(file);
             std::string bytes = readBytes(file);
             ASSERT_GT(bytes.size(), 4u * 4096u);
             for (size_t i = 2 * 4096 + 8; i < 2 * 4096 + 200; ++i)
                 bytes[i] = static_cast<char>(0xa5);
             writeBytes(file, bytes);
         },
         PrefsOpenStatus::Recovered,
         {"is not a readable preference store (damaged: "},
         false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        reports.clear();
        {
            auto fresh = open();
            fresh.prefs->setInt("coin", 300);
        }
        if (!c.keepsCoins) fs::remove(file);
        c.make();
        reports.clear();
        auto opened = open();
        EXPECT_EQ(opened.status, c.status);
        ASSERT_EQ(reports.size(), 1u);
        for (char ch : reports[0])
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20u) << reports[0];
        for (auto& phrase : c.phrases)
            EXPECT_THAT(reports[0], HasSubstr(phrase));
        if (c.keepsCoins) {
            EXPECT_EQ(opened.prefs->getInt("coin"), 300);
        }
        opened.prefs.reset();
        for (int n = 1; n < 3; ++n)
            fs::remove(withSuffix(file, ".broken-" + std::to_string(n)));
    }
}

// The failure is real: SQLite refuses the write on a connection opened read-only. What is forced is
// only the read-only open, since as root a chmod'ed file would still open for writing.
TEST_F(PrefsFile, ReadOnlyFileServesItsValuesAndKeepsChangesForTheSession) {
    {
        auto opened = open();
        opened.prefs->setInt("laps", 3);
        opened.prefs->setFloat("volume", 0.5f);
    }
    const std::string before = readBytes(file);

    {
        auto opened = open({.readOnly = true});
        ASSERT_EQ(opened.status, PrefsOpenStatus::OpenedReadOnly);
        Prefs& prefs = *opened.prefs;
        EXPECT_EQ(prefs.getInt("laps"), 3);
        EXPECT_EQ(prefs.getFloat("volume"), 0.5f);
        EXPECT_TRUE(reports.empty());

        prefs.setInt("laps", 8);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0], HasSubstr("prefs: could not save to " + file.string()));
        EXPECT_THAT(reports[0], HasSubstr("kept for this session"));
        prefs.setFloat("volume", 0.75f);
        prefs.deleteAll();
        prefs.setInt("new", 1);
        EXPECT_EQ(reports.size(), 1u) << "one report per kind of failure";
        EXPECT_EQ(bits(prefs.all()), bits({{"new", 1}}));
    }
    EXPECT_EQ(readBytes(file), before);
    auto reopened = open();
    EXPECT_EQ(bits(reopened.prefs->all()), bits({{"laps", 3}, {"volume", 0.5f}}));
}

TEST_F(PrefsFile, EmptyReadOnlyFileIsAnEmptyStore) {
    writeBytes(file, "");
    auto opened = open({.readOnly = true});
    ASSERT_EQ(opened.status, PrefsOpenStatus::OpenedReadOnly);
    EXPECT_TRUE(reports.empty());
    opened.prefs->setInt("laps", 2);
    EXPECT_EQ(opened.prefs->getInt("laps"), 2);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(readBytes(file), "");
}

TEST_F(PrefsFile, WriteProtectedFileOpensReadOnly) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through file permissions; covered by the forced read-only test";
    open().prefs->setInt("laps", 3);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto opened = open();
    ASSERT_EQ(opened.status, PrefsOpenStatus::OpenedReadOnly);
    EXPECT_EQ(opened.prefs->getInt("laps"), 3);
    opened.prefs->setInt("laps", 4);
    EXPECT_EQ(opened.prefs->getInt("laps"), 4);
    EXPECT_EQ(reports.size(), 1u);
}

// Another process holding the write lock makes writes fail for real (SQLITE_BUSY after the timeout).
TEST_F(PrefsFile, LockedFileKeepsChangesAndSavesThemWithTheNextWrite) {
    auto opened = open({.busyTimeoutMs = 20, .writeBusyTimeoutMs = 20});
    Prefs& prefs = *opened.prefs;
    prefs.setInt("before", 1);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    prefs.setInt("laps", 5);
    prefs.setFloat("volume", 0.5f);
    prefs.deleteKey("before");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0],
                HasSubstr("prefs: " + file.string() + " is locked by another program (database is locked)"));
    EXPECT_EQ(prefs.getInt("laps"), 5);
    EXPECT_EQ(storedKeys(file), std::set<std::string>{"before"});

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    prefs.setInt("after", 2);
    EXPECT_EQ(storedKeys(file), (std::set<std::string>{"after", "laps", "volume"}));
    EXPECT_EQ(reports.size(), 1u);
}

// A write runs inside a frame: a file held by another program (a backup, an editor) must not stall
// the game for SQLite's usual timeout, and the change must still reach the file once it is free,
// retried by the frames that follow without any further change.
TEST_F(PrefsFile, AWriteToALockedFileNeitherStallsTheFrameNorIsLost) {
    auto opened = open(); // the game's own timeouts
    auto* store = dynamic_cast<SqlitePrefs*>(opened.prefs.get());
    ASSERT_NE(store, nullptr);
    std::vector<std::string> saved;
    store->setWriteListener([&](const PrefsWrite& w) {
        if (w.stage == PrefsWrite::Stage::Saved) saved.emplace_back(w.key);
    });
    Registry registry;
    ScriptedAdService ads;
    Engine engine(EngineServices{&registry, store, &ads, HR_SOURCE_CONTENT_DIR, 1});
    engine.newScene("Frames");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    store->setInt("coin", 150); // the win's coins
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500)) << "the frame waited for the lock";
    EXPECT_TRUE(store->hasPendingWrites());
    engine.frameSeconds(1.0 / 60.0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("changes are queued and saved as soon as it lets go"));

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    for (int i = 0; i < 100 && store->hasPendingWrites(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine.frameSeconds(1.0 / 60.0);
    }
    EXPECT_FALSE(store->hasPendingWrites());
    EXPECT_EQ(storedKeys(file), std::set<std::string>{"coin"});
    EXPECT_EQ(saved, std::vector<std::string>{"coin"});
    EXPECT_EQ(reports.size(), 1u);
}

// One game per store: a second store on the same file (another game) serves the values without
// ever writing, says so in one line, and the first keeps saving.
TEST_F(PrefsFile, ASecondStoreOnTheSameFileServesItsValuesWithoutWriting) {
    auto first = open();
    first.prefs->setInt("coin", 100);
    auto second = open();
    EXPECT_EQ(second.status, PrefsOpenStatus::OpenedReadOnly);
    EXPECT_EQ(second.prefs->getInt("coin"), 100);
    second.prefs->setInt("coin", 5);
    second.prefs->setInt("stale", 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "prefs: " + file.string() +
                              " is in use by another running game; using its values without saving changes");
    first.prefs->setInt("coin", 250);
    second.prefs.reset(); // closing must not write its copy back either
    EXPECT_EQ(storedKeys(file), std::set<std::string>{"coin"});
    EXPECT_EQ(queryColumn(file, "SELECT value FROM prefs WHERE key = 'coin'"), std::set<std::string>{"250"});
    first.prefs.reset();
    // Once the first has closed, the file is free again.
    auto third = open();
    EXPECT_EQ(third.status, PrefsOpenStatus::Opened);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PrefsFile, NewerSchemaIsReadButNeverWritten) {
    open().prefs->setInt("laps", 3);
    execSql(file, "PRAGMA user_version = 2;");
    const std::string before = readBytes(file);
    {
        auto opened = open();
        ASSERT_EQ(opened.status, PrefsOpenStatus::OpenedReadOnly);
        EXPECT_EQ(opened.prefs->getInt("laps"), 3);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0],
                    HasSubstr(file.string() + " was written by a newer version of the game (schema 2)"));
        opened.prefs->setInt("laps", 4);
        EXPECT_EQ(opened.prefs->getInt("laps"), 4);
        EXPECT_EQ(reports.size(), 2u);
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(fs::exists(withSuffix(file, ".broken-1")));

    reports.clear();
    EXPECT_EQ(open({.readOnly = true}).status, PrefsOpenStatus::OpenedReadOnly);
    EXPECT_EQ(reports.size(), 1u) << "the newer schema is reported however the file was opened";
}

// Works as root too: no folder can be made where a plain file already sits.
TEST_F(PrefsFile, NoUsableFolderFallsBackToMemory) {
    writeBytes(dir / "blocker", "a file, not a folder");
    const fs::path path = dir / "blocker" / "prefs.sqlite";
    auto opened = open(path);
    EXPECT_EQ(opened.status, PrefsOpenStatus::InMemory);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(path.string()));
    EXPECT_THAT(reports[0], HasSubstr("in-memory"));
    opened.prefs->setInt("laps", 6);
    EXPECT_EQ(opened.prefs->getInt("laps"), 6);
    EXPECT_EQ(readBytes(dir / "blocker"), "a file, not a folder");
}

TEST_F(PrefsFile, MissingFolderIsCreated) {
    const fs::path path = dir / "a" / "b" / "prefs.sqlite";
    open(path).prefs->setInt("laps", 6);
    EXPECT_EQ(open(path).prefs->getInt("laps"), 6);
    EXPECT_TRUE(reports.empty());
}

// A WAL database beside which no -shm can be made is read as it stands; nothing there can be moved.
TEST_F(PrefsFile, ReadOnlyFolder) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; see NoUsableFolderFallsBackToMemory";
    const fs::path kept = dir / "kept.sqlite";
    open(kept).prefs->setInt("laps", 3);
    fs::permissions(kept, fs::perms::owner_read);
    const fs::path broken = dir / "broken.sqlite";
    writeBytes(broken, "not a database at all, and long enough to have a header......................");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

    auto readable = open(kept);
    ASSERT_EQ(readable.status, PrefsOpenStatus::OpenedReadOnly);
    EXPECT_EQ(readable.prefs->getInt("laps"), 3);
    EXPECT_TRUE(reports.empty());
    auto none = open(dir / "prefs.sqlite");
    EXPECT_EQ(none.status, PrefsOpenStatus::InMemory);
    auto stuck = open(broken);
    EXPECT_EQ(stuck.status, PrefsOpenStatus::InMemory);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_THAT(reports[1], HasSubstr("could not be moved aside"));
    EXPECT_EQ(readBytes(broken),
              "not a database at all, and long enough to have a header......................");
}

} // namespace
} // namespace hr
