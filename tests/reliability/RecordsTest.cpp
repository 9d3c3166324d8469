// Records through the real binary and the real store: a win writes the level's best time and
// medal, a slower win writes neither, and a record confirmed on disk survives the game being
// killed the moment after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "reliability/ChildProcess.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

struct Records : ::testing::Test {
    fs::path dir, store;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hr-records-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        store = dir / "prefs.sqlite";
    }
    void TearDown() override { fs::remove_all(dir); }

    // One race on level 1 (index 0); the store lines it logs.
    std::vector<std::string> race(std::vector<std::string> rider) {
        std::vector<std::string> args = {"race", "--level", "0", "--prefs", store.string(), "--log", "prefs"};
        args.insert(args.end(), rider.begin(), rider.end());
        test::ChildResult r = test::runGame({.args = args});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return test::splitLines(r.err);
    }
    // What a fresh game reads from the store.
    nlohmann::json stored() {
        test::ChildResult r =
            test::runGame({.args = {"run", "--prefs", store.string(), "--until", "0.05", "--json"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out).at("prefs");
    }
    static bool mentions(const std::vector<std::string>& lines, const std::string& key) {
        for (auto& l : lines)
            if (l.find("\"" + key + "\"") != std::string::npos) return true;
        return false;
    }
};

TEST_F(Records, BestTimeIsStoredOnlyWhenBeatenAndSurvivesAKill) {
    // The autopilot on the starter horse: the first win sets both records (it is the medal
    // reference itself, so gold).
    race({"--autopilot"});
    nlohmann::json p = stored();
    ASSERT_TRUE(p.contains("BestTime0") && p.contains("BestMedal0")) << p.dump();
    const double first = p["BestTime0"].get<double>();
    EXPECT_EQ(p["BestMedal0"], 3);

    // A sloppier, slower win: neither record is touched.
    auto slower = race({"--autopilot-skill", "0.5"});
    EXPECT_FALSE(mentions(slower, "BestTime0")) << "a slower win wrote the best time";
    EXPECT_FALSE(mentions(slower, "BestMedal0"));
    EXPECT_DOUBLE_EQ(stored()["BestTime0"].get<double>(), first);

    // The best horse beats it; the game is killed as soon as the store confirms the new time.
    test::RunningGame game({.args = {"race", "--level", "0", "--horse", "4", "--autopilot", "--prefs",
                                     store.string(), "--log", "prefs", "--max-seconds", "900"}});
    ASSERT_TRUE(game.started());
    bool saved = false;
    while (auto line = game.nextLine(std::chrono::seconds(20))) {
        if (line->find("saved \"BestTime0\"") != std::string::npos) {
            saved = true;
            break;
        }
    }
    game.killAndDrain();
    ASSERT_TRUE(saved) << "the faster win never confirmed a best time";
    p = stored();
    const double best = p["BestTime0"].get<double>();
    EXPECT_LT(best, first - 1.0);
    EXPECT_EQ(p["BestMedal0"], 3);
    // Everything else the wins stored is still there too.
    EXPECT_GE(p["coin"].get<int>(), 300) << p.dump();
}

} // namespace
} // namespace hr
