// A store that cannot take writes, or not now: read-only files and folders, locks held by other
// programs and games, a newer game's schema, no usable folder at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PrefsFileKit.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Registry.h"

namespace hr {
namespace {

using namespace test;
using ::testing::HasSubstr;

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
