// Recorded races played again: the same report, refusals that name the file, and best runs kept
// beside the store through kills.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/Replay.h"
#include "support/RunGame.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

struct Replays : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hr-replays-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text = "") {
        fs::path p = dir / name;
        if (!text.empty()) std::ofstream(p) << text;
        return p.string();
    }
    static nlohmann::json withoutWallKeys(const std::string& out) {
        nlohmann::json j = nlohmann::json::parse(out);
        j.erase("wall_seconds");
        j.erase("simulated_per_wall");
        return j;
    }
};

// A race replayed from its file gives the report the race gave, byte for byte but the wall clock:
// the autopilot on a level with water, a rider who never jumps (hurdles break, hits land), and a
// mix of autopilot, held Run and taps on the turn buttons.
TEST_F(Replays, ARecordedRaceReplaysToTheSameReport) {
    const std::string runOnly = file("run-only.json", R"({"actions": [
        {"wait_for": "Canvas/HUD/TimerText", "hold": "Run"}]})");
    const std::string mixed = file("mixed.json", R"({"actions": [
        {"wait_for": "Canvas/Controls/LeftButton", "autopilot": true},
        {"after": 12, "autopilot": false},
        {"after": 0.2, "hold": "Run"},
        {"after": 0.5, "click": "Canvas/Controls/LeftButton"},
        {"after": 0.3, "click": "Canvas/Controls/LeftButton"},
        {"after": 0.3, "click": "Canvas/Controls/RightButton"},
        {"after": 4, "autopilot": true}]})");
    struct Case {
        int level;
        std::string driver;
    };
    const std::vector<Case> cases = {
        {3, "--autopilot"}, {6, "--script " + runOnly}, {4, "--script " + mixed}};
    int hurdlesBroken = 0, hit = 0, won = 0;
    for (const Case& c : cases) {
        std::string rec = (dir / ("level" + std::to_string(c.level) + ".hrreplay")).string();
        std::string raced, replayed;
        ASSERT_EQ(test::runGame("race --level " + std::to_string(c.level) + " " + c.driver +
                                    " --json --record " + rec,
                                raced),
                  0)
            << raced;
        ASSERT_EQ(test::runGame("replay " + rec + " --json", replayed), 0) << replayed;
        nlohmann::json a = withoutWallKeys(raced), b = withoutWallKeys(replayed);
        EXPECT_EQ(a.dump(), b.dump()) << "level " << c.level;
        hurdlesBroken += a["hurdles_broken"].get<int>();
        hit += a["health_bar"].get<float>() < 1.0f ? 1 : 0;
        won += a["outcome"] == "win" ? 1 : 0;
    }
    // The cases are worth something only if they met what a replay must get right.
    EXPECT_GT(hurdlesBroken, 0);
    EXPECT_GT(hit, 0);
    EXPECT_GT(won, 0);
}

TEST_F(Replays, AReplayOfChangedContentIsRefused) {
    std::string rec = file("r.hrreplay");
    std::string out;
    ASSERT_EQ(test::runGame("race --level 0 --autopilot --json --max-seconds 3 --record " + rec, out), 0)
        << out;
    fs::path content = dir / "content";
    fs::copy(fs::path(HR_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
    ASSERT_EQ(test::runGame("replay " + rec + " --json --content " + content.string(), out), 0) << out;
    // One tunable number changed in one level is other content.
    std::ofstream(content / "Levels" / "Level1.json", std::ios::app) << " ";
    EXPECT_EQ(test::runGame("replay " + rec + " --json --content " + content.string() + " 2>&1", out), 1);
    EXPECT_NE(out.find(rec + ": recorded on other content"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(Replays, ADamagedReplayIsOneLineNamingIt) {
    std::string rec = file("r.hrreplay");
    std::string out;
    ASSERT_EQ(test::runGame("race --level 0 --autopilot --json --max-seconds 3 --record " + rec, out), 0)
        << out;
    fs::resize_file(rec, fs::file_size(rec) - 9);
    EXPECT_EQ(test::runGame("replay " + rec + " --json 2>&1", out), 1);
    EXPECT_EQ(out.rfind("horserace: " + rec + ": damaged replay", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(test::runGame("replay " + file("notes.txt", "just words") + " 2>&1", out), 1);
    EXPECT_NE(out.find("notes.txt: not a replay file"), std::string::npos) << out;
}

// A won race that beats the kept best replaces it; one that does not leaves it. Killing the game at
// any moment of a race that is about to beat it leaves a whole file: the old best or the new.
TEST_F(Replays, BestRunsAreKeptBesideTheStoreAndSurviveKills) {
    const std::string prefs = (dir / "prefs.sqlite").string();
    const std::string best = bestReplayPath(dir.string(), 0);
    // A slow win first: the autopilot takes over only after a few seconds of walking.
    const std::string late = file("late.json", R"({"actions": [
        {"wait_for": "Canvas/Controls/LeftButton", "after": 4, "autopilot": true}]})");
    std::string out;
    ASSERT_EQ(test::runGame("race --level 0 --json --prefs " + prefs + " --script " + late, out), 0) << out;
    ASSERT_EQ(nlohmann::json::parse(out)["outcome"], "win");
    Replay slow = Replay::load(best);
    EXPECT_EQ(slow.level, 0);
    EXPECT_EQ(slow.outcome, "win");
    EXPECT_GT(slow.finishTime, 0.0f);
    EXPECT_FALSE(slow.poses.empty());

    // The same slow ride again does not beat it: the file is not rewritten.
    auto stamp = fs::last_write_time(best);
    ASSERT_EQ(test::runGame("race --level 0 --json --prefs " + prefs + " --script " + late, out), 0) << out;
    EXPECT_EQ(fs::last_write_time(best), stamp);

    // The faster ride, killed at moments spread over its whole run (start-up, racing, the save).
    const std::string exe = HR_HORSERACE_EXE;
    bool replaced = false;
    for (int i = 0; i < 24 && !replaced; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::freopen("/dev/null", "w", stdout);
            ::execl(exe.c_str(), exe.c_str(), "race", "--level", "0", "--autopilot", "--json", "--prefs",
                    prefs.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15 * i));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        Replay kept = Replay::load(best); // throws on half a file
        EXPECT_TRUE(kept == slow || kept.finishTime < slow.finishTime) << "kill " << i;
        replaced = kept.finishTime < slow.finishTime;
    }
    // Left to finish, the faster ride is kept; no temporary file stays behind.
    ASSERT_EQ(test::runGame("race --level 0 --autopilot --json --prefs " + prefs, out), 0) << out;
    Replay fast = Replay::load(best);
    EXPECT_LT(fast.finishTime, slow.finishTime);
    EXPECT_FALSE(fs::exists(best + ".tmp"));
}

// A damaged best replay does not stop the game: the race runs, and its win takes the file's place.
TEST_F(Replays, ADamagedBestReplayIsReplacedAndTheRaceGoesOn) {
    const std::string prefs = (dir / "prefs.sqlite").string();
    const std::string best = bestReplayPath(dir.string(), 0);
    fs::create_directories(fs::path(best).parent_path());
    std::ofstream(best) << "HRREPLAY and then nothing much";
    std::string out;
    ASSERT_EQ(test::runGame("race --level 0 --autopilot --json --prefs " + prefs + " 2>&1 >/dev/null", out),
              0)
        << out;
    EXPECT_EQ(out.rfind(best + ": ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NO_THROW(Replay::load(best));
}

} // namespace
} // namespace hr
