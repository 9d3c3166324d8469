// A file that cannot serve as a store: moved aside intact, a fresh store started with whatever of
// it still reads, and one line said about it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "PrefsFileKit.h"

namespace hr {
namespace {

using namespace test;
using ::testing::HasSubstr;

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

} // namespace
} // namespace hr
