// The game killed at random moments while it writes progress: the store must open cleanly every time
// and keep every value whose save the game had confirmed before it died.
//
// The game runs `churn --log prefs`: before each change it logs "write KEY = VALUE", and once the
// transaction carrying it has committed it logs "saved KEY = VALUE". After each SIGKILL the test reads
// every complete line the game got out, opens the store itself and checks, key by key, that the stored
// value is the last saved one or one whose write had started after it. A store that confirms before it
// commits fails this within a few kills.
//
// HR_CRASH_KILLS sets the number of kills (default 200), HR_CRASH_SEED the seed of the kill schedule.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/Random.h"
#include "platform/SqlitePrefs.h"
#include "reliability/ChildProcess.h"
#include "support/TempDir.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using Value = std::optional<PrefValue>; // nullopt: absent

std::string show(const Value& v) {
    if (!v) return "absent";
    if (const int* i = std::get_if<int>(&*v)) return "int " + std::to_string(*i);
    std::ostringstream out;
    out.precision(9);
    out << "float " << std::get<float>(*v);
    return out.str();
}

bool same(const Value& a, const Value& b) {
    if (!a || !b) return !a && !b;
    if (a->index() != b->index()) return false;
    if (const int* i = std::get_if<int>(&*a)) return *i == std::get<int>(*b);
    return std::bit_cast<std::uint32_t>(std::get<float>(*a)) ==
           std::bit_cast<std::uint32_t>(std::get<float>(*b));
}

unsigned long envNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    return ec == std::errc() && *end == '\0' ? value : fallback;
}

// What the game's log says about each key: the last value confirmed saved, and the values whose write
// started after that confirmation (at most the one in flight when it died).
class Ledger {
public:
    struct Key {
        Value saved;
        std::vector<Value> started;
    };

    // Takes one "[prefs] ..." line; false with a reason for a line it cannot read.
    bool take(const std::string& line, std::string& why) {
        static const std::string kPrefix = "[prefs] ";
        if (line.rfind(kPrefix, 0) != 0) {
            why = "unexpected line";
            return false;
        }
        std::string_view rest(line);
        rest.remove_prefix(kPrefix.size());
        bool saved;
        if (rest.rfind("write ", 0) == 0)
            saved = false;
        else if (rest.rfind("saved ", 0) == 0)
            saved = true;
        else {
            why = "neither write nor saved";
            return false;
        }
        rest.remove_prefix(6);
        if (rest == "every key deleted") {
            for (auto& [name, key] : keys_)
                record(key, saved, std::nullopt);
            return true;
        }
        // A JSON string, then " deleted" or " = int N" / " = float X".
        size_t close = 1;
        while (close < rest.size() && rest[close] != '"')
            close += rest[close] == '\\' ? 2 : 1;
        if (rest.empty() || rest[0] != '"' || close >= rest.size()) {
            why = "no quoted key";
            return false;
        }
        const std::string name = nlohmann::json::parse(rest.substr(0, close + 1)).get<std::string>();
        std::string_view tail = rest.substr(close + 1);
        // " = int N" or " = float X": the whole rest must be the number.
        auto number = [&tail](std::string_view prefix, auto parsed) -> std::optional<decltype(parsed)> {
            if (tail.rfind(prefix, 0) != 0) return std::nullopt;
            std::string_view digits = tail.substr(prefix.size());
            const char* end = digits.data() + digits.size();
            if (std::from_chars(digits.data(), end, parsed).ptr != end) return std::nullopt;
            return parsed;
        };
        Value value;
        if (tail == " deleted") {
            value = std::nullopt;
        } else if (auto i = number(" = int ", 0)) {
            value = *i;
        } else if (auto f = number(" = float ", 0.0f)) {
            value = *f;
        } else {
            why = "bad value: " + std::string(tail);
            return false;
        }
        record(keys_[name], saved, value);
        return true;
    }

    // The values the key may hold now; empty string when `stored` is one of them.
    std::string check(const std::string& name, const Value& stored) const {
        const auto it = keys_.find(name);
        const Key none;
        const Key& key = it == keys_.end() ? none : it->second;
        if (same(stored, key.saved)) return {};
        for (const Value& v : key.started)
            if (same(stored, v)) return {};
        std::string allowed = show(key.saved) + " (saved)";
        for (const Value& v : key.started)
            allowed += ", " + show(v) + " (started)";
        return "key '" + name + "' holds " + show(stored) + " but may only hold " + allowed;
    }

    // One line for each key, known here or found in the file, whose stored value is not one the
    // key may hold; empty when the whole store is as it may be.
    std::vector<std::string> checkAll(const std::map<std::string, PrefValue>& stored) const {
        std::vector<std::string> names = this->names();
        for (const auto& [name, value] : stored)
            names.push_back(name);
        std::vector<std::string> wrong;
        for (const std::string& name : names) {
            const auto it = stored.find(name);
            std::string why = check(name, it == stored.end() ? Value() : Value(it->second));
            if (!why.empty()) wrong.push_back(std::move(why));
        }
        return wrong;
    }

    // After a check, what the file holds is the new baseline.
    void settle(const std::map<std::string, PrefValue>& stored) {
        keys_.clear();
        for (const auto& [name, value] : stored)
            keys_[name].saved = value;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, key] : keys_)
            out.push_back(name);
        return out;
    }

private:
    static void record(Key& key, bool saved, const Value& value) {
        if (saved) {
            key.saved = value;
            key.started.clear();
        } else {
            key.started.push_back(value);
        }
    }

    std::map<std::string, Key> keys_;
};

TEST(CrashSafety, KilledWhileWritingProgressKeepsEverySavedValue) {
    const unsigned long kills = envNumber("HR_CRASH_KILLS", 200);
    const unsigned long seed = envNumber("HR_CRASH_SEED", 20261223);
    SCOPED_TRACE("HR_CRASH_KILLS=" + std::to_string(kills) + " HR_CRASH_SEED=" + std::to_string(seed));
    const test::TempDir temp("crash");
    const fs::path& dir = temp.path();
    const fs::path store = dir / "prefs.sqlite";

    Random schedule(seed);
    Ledger ledger;
    unsigned long confirmed = 0, startupKills = 0, finishedEarly = 0;
    for (unsigned long round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1));
        test::RunningGame game({.args = {"churn", "--prefs", store.string(), "--steps", "0", "--seed",
                                         std::to_string(seed * 1000 + round), "--log", "prefs"}});
        ASSERT_TRUE(game.started());
        std::vector<std::string> lines;
        // One kill in eight lands while the game starts and opens the store; the others after a
        // number of confirmed saves, plus up to half a millisecond, so they fall anywhere in a write.
        // One in eight runs long enough for SQLite's automatic checkpoints (every 1000 pages of log).
        const int kind = schedule.range(0, 8);
        if (kind == 0) {
            ++startupKills;
            std::this_thread::sleep_for(std::chrono::microseconds(schedule.range(0, 40000)));
        } else {
            const int target = kind == 1 ? schedule.range(400, 3000) : schedule.range(1, 400);
            int saves = 0;
            while (saves < target) {
                auto line = game.nextLine(std::chrono::seconds(10));
                if (!line) break;
                if (line->rfind("[prefs] saved ", 0) == 0) ++saves;
                lines.push_back(*line);
            }
            ASSERT_FALSE(!game.atEnd() && saves < target) << "the game wrote nothing for 10 s";
            std::this_thread::sleep_for(std::chrono::microseconds(schedule.range(0, 500)));
        }
        for (auto& line : game.killAndDrain())
            lines.push_back(std::move(line));
        const int status = game.wait();
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            ++finishedEarly;
            ADD_FAILURE() << "the game ended by itself (status " << status << ") before it was killed";
        }

        for (const std::string& line : lines) {
            std::string why;
            ASSERT_TRUE(ledger.take(line, why)) << why << ": " << line;
            if (line.rfind("[prefs] saved ", 0) == 0) ++confirmed;
        }

        std::vector<std::string> reports;
        auto opened = SqlitePrefs::open(store, [&](const std::string& l) { reports.push_back(l); });
        ASSERT_EQ(opened.status, PrefsOpenStatus::Opened)
            << (reports.empty() ? std::string("no report") : reports.front());
        ASSERT_TRUE(reports.empty()) << reports.front();
        const auto stored = opened.prefs->all();
        const std::vector<std::string> wrong = ledger.checkAll(stored);
        ASSERT_TRUE(wrong.empty()) << wrong.front() << "\nlast lines of the game:\n"
                                   <<
            [&] {
                std::string tail;
                for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
                    tail += "  " + lines[i] + "\n";
                return tail;
            }();
        ledger.settle(stored);
    }
    std::printf("[ crash    ] %lu kills (%lu during start-up), %lu saves confirmed before a kill\n", kills,
                startupKills, confirmed);
    EXPECT_EQ(finishedEarly, 0u);
    // The schedule is only meaningful if the games got far enough to confirm saves.
    EXPECT_GT(confirmed, kills * 10);
}

// The confirmation the crash test trusts: given only for changes a commit carried, never for a
// write that failed, and late for those a failed write left behind.
TEST(SaveLog, ConfirmsOnlyWhatACommitCarried) {
    const test::TempDir temp("savelog");
    const fs::path file = temp / "prefs.sqlite";
    auto opened = SqlitePrefs::open(file, [](const std::string&) {}, {.busyTimeoutMs = 10});
    auto& store = dynamic_cast<SqlitePrefs&>(*opened.prefs);
    std::vector<std::string> events;
    store.setWriteListener([&](const PrefsWrite& w) {
        std::string e = w.stage == PrefsWrite::Stage::Saved ? "saved " : "write ";
        e += w.allKeys ? "*" : std::string(w.key);
        if (!w.allKeys) e += w.value ? "=" + show(*w.value) : " deleted";
        events.push_back(e);
    });
    store.setInt("coin", 5);
    store.setInt("coin", 5); // unchanged: nothing to write
    EXPECT_EQ(events, (std::vector<std::string>{"write coin=int 5", "saved coin=int 5"}));

    events.clear();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.setFloat("Volume", 0.5f);
    store.deleteKey("coin");
    EXPECT_EQ(events, (std::vector<std::string>{"write Volume=float 0.5", "write coin deleted"}));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    events.clear();
    store.deleteAll();
    store.setInt("privacy", 1);
    EXPECT_EQ(events,
              (std::vector<std::string>{"write *", "saved *", "write privacy=int 1", "saved privacy=int 1"}));
    // Had the locked writes been confirmed, a kill here would find them missing.
    events.clear();
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.setInt("coin", 9);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    store.setInt("UnlockedLevel", 2);
    EXPECT_EQ(events, (std::vector<std::string>{"write coin=int 9", "write UnlockedLevel=int 2",
                                                "saved UnlockedLevel=int 2", "saved coin=int 9"}));
    opened.prefs.reset();
}

// Two games on one store: the second must not write back values computed from the copy it read
// at start, or the first game's confirmed saves are undone. It is refused with one line, and the
// store ends with what the first game's log allows.
TEST(OneGamePerStore, ASecondGameCannotUndoWhatTheFirstSaved) {
    const fs::path dir = fs::temp_directory_path() / ("hr-twogames-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path store = dir / "prefs.sqlite";
    Ledger ledger;
    std::vector<std::string> lines;
    test::RunningGame first(
        {.args = {"churn", "--prefs", store.string(), "--steps", "0", "--seed", "11", "--log", "prefs"}});
    ASSERT_TRUE(first.started());
    auto readSaves = [&](int count) {
        for (int saves = 0; saves < count;) {
            auto line = first.nextLine(std::chrono::seconds(10));
            ASSERT_TRUE(line) << "the first game stopped writing";
            if (line->rfind("[prefs] saved ", 0) == 0) ++saves;
            lines.push_back(*line);
        }
    };
    readSaves(200);
    const test::ChildResult second = test::runGame(
        {.args = {"churn", "--prefs", store.string(), "--steps", "300", "--seed", "12", "--log", "prefs"}});
    readSaves(50);
    for (auto& line : first.killAndDrain())
        lines.push_back(std::move(line));
    first.wait();

    EXPECT_EQ(second.exitCode, 0) << second.err;
    std::vector<std::string> storeLines;
    for (const std::string& l : test::splitLines(second.err)) {
        if (l.rfind("prefs: ", 0) == 0) storeLines.push_back(l);
        EXPECT_NE(l.rfind("[prefs] saved ", 0), 0u) << "the second game saved: " << l;
    }
    EXPECT_EQ(storeLines, std::vector<std::string>{
                              "prefs: " + store.string() +
                              " is in use by another running game; using its values without saving changes"});
    for (const std::string& line : lines) {
        std::string why;
        ASSERT_TRUE(ledger.take(line, why)) << why << ": " << line;
    }
    auto opened = SqlitePrefs::open(store, nullptr);
    const auto stored = opened.prefs->all();
    for (const std::string& wrong : ledger.checkAll(stored))
        ADD_FAILURE() << wrong;
    opened.prefs.reset();
    fs::remove_all(dir);
}

TEST(SaveLog, ChurnRefusesToRunWithoutAStoreOfItsOwn) {
    const test::ChildResult bare = test::runGame({.args = {"churn", "--steps", "5"}});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.err, "horserace: churn needs --prefs PATH (it never writes into a player's own store)\n");
    const test::ChildResult bad =
        test::runGame({.args = {"churn", "--prefs", "x.sqlite", "--steps", "many"}});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(test::splitLines(bad.err).front(), "horserace: --steps takes a whole number, not 'many'");
}

} // namespace
} // namespace hr
