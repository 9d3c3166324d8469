// The store's round trip: values back bit for bit, through a killed writer, deletes and keys as
// stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <limits>

#include "PrefsFileKit.h"

namespace hr {
namespace {

using namespace test;
using ::testing::HasSubstr;

// Values that a rounded or shortened text form would change. 16777217 is 2^24 + 1, which a float
// can't hold, so that entry is really 16777216; the last entry differs from 1.0f only in its
// lowest bit. Keep -0.0f at index 1, because the reopen test reads it back as "float.1". NaN has
// its own test.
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
        // The result lives only in this block, so the first store is gone before the second open
        // and the values must come from the file.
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
        // The second write must replace the first, so the expected map holds only 2.
        prefs.setInt("overwritten", 1);
        prefs.setInt("overwritten", 2);
        written["overwritten"] = 2;
    }
    auto reopened = open();
    ASSERT_EQ(reopened.status, PrefsOpenStatus::Opened);
    // Whole maps are compared, so a missing or an extra key fails too. Going through bits()
    // matters for zeros: with plain ==, -0.0f and 0.0f are equal.
    EXPECT_EQ(bits(reopened.prefs->all()), bits(written));
    // The default 5.0f can't be mistaken for the stored value, and the cast exposes a lost sign
    // bit.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reopened.prefs->getFloat("float.1", 5.0f)),
              std::bit_cast<std::uint32_t>(-0.0f));
    // The streamed part runs only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(PrefsFile, NanComesBackAsNan) {
    // The temporary result is destroyed at the end of this statement, before the file is opened
    // again.
    open().prefs->setFloat("broken.slider", std::numeric_limits<float>::quiet_NaN());
    auto reopened = open();
    // NaN is unequal even to itself, hence isnan; the default is an ordinary number, so a dropped
    // value fails.
    EXPECT_TRUE(std::isnan(reopened.prefs->getFloat("broken.slider", 1.0f)));
}

TEST_F(PrefsFile, ValueSurvivesTheWritingProcessBeingKilled) {
    // The store is opened after the fork, in the child alone, since an SQLite connection must not
    // be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No gtest in here: exit codes only, and SIGKILL so nothing gets to close the file cleanly.
        auto opened = SqlitePrefs::open(file, nullptr);
        // Exit codes 2 (not opened) and 3 (outlived the signal) both fail the signal check below.
        // On Linux the printed raw status is then 512 or 768.
        if (opened.status != PrefsOpenStatus::Opened) _exit(2);
        opened.prefs->setInt("laps", 7);
        opened.prefs->setFloat("volume", 0.3f);
        // Set and then deleted, so recovery has to replay a delete as well as writes.
        opened.prefs->setInt("gone", 1);
        opened.prefs->deleteKey("gone");
        // SIGKILL can't be caught, so no destructor runs; a clean close of the last connection
        // would checkpoint the WAL and remove it.
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    // Waiting makes sure the child is dead and its file locks are released before the parent opens
    // the file.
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
    // Run once on the live store and once after reopening, so both must give the same answers.
    auto check = [](Prefs& prefs) {
        EXPECT_EQ(prefs.getInt("laps", 9), 3);
        // The int 3 is not converted to 3.0f: asking for the other kind gives the caller's
        // default.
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
    // The temporary store lives until the whole statement ends, so the reference passed to check
    // stays valid.
    check(*open().prefs);
}

TEST_F(PrefsFile, DeletesReachTheFile) {
    {
        auto opened = open();
        for (const char* key : {"a", "b", "c"})
            opened.prefs->setInt(key, 1);
        opened.prefs->deleteKey("b");
        // Deleting an unknown key must change nothing and, by the last check, report nothing.
        opened.prefs->deleteKey("never-set");
    }
    {
        auto opened = open();
        EXPECT_EQ(bits(opened.prefs->all()), bits({{"a", 1}, {"c", 1}}));
        opened.prefs->deleteAll();
        EXPECT_TRUE(opened.prefs->all().empty());
        // Read from the file while the store is still open: deleteAll must not wait for closing.
        EXPECT_TRUE(storedKeys(file).empty());
        opened.prefs->setInt("after", 5);
    }
    EXPECT_EQ(bits(open().prefs->all()), bits({{"after", 5}}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(PrefsFile, KeysAreStoredLiterally) {
    // The keys must be distinct, as the size check below counts them. The explicit length 12 keeps
    // the NUL and the "nul" after it; without it the string would end at "embedded".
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
        // Each key gets its own index as value, so two keys mixed up or merged show as a wrong
        // number.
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
    // SQLite lists automatic indexes here as well, so a table definition that needs one would also
    // fail this check.
    EXPECT_EQ(queryColumn(file, "SELECT name FROM sqlite_schema"), std::set<std::string>{"prefs"});
}

TEST_F(PrefsFile, EmptyFileBecomesAFreshStore) {
    // SQLite takes a zero-length file as an empty database, so this must open normally and without
    // a report.
    writeBytes(file, "");
    auto opened = open();
    EXPECT_EQ(opened.status, PrefsOpenStatus::Opened);
    opened.prefs->setInt("laps", 2);
    EXPECT_EQ(storedKeys(file), std::set<std::string>{"laps"});
    EXPECT_TRUE(reports.empty());
}

} // namespace
} // namespace hr
