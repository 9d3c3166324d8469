// The 20 levels as a sequence: they get longer and harder, the time limits of the gameplay scene
// fit them, a race without input is lost, and a horse steered in 5-degree steps stays on the
// track and finishes in time.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "levelgen/Track.h"
#include "platform/Scene.h"
#include "race/TrackPath.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

constexpr float kCountdown = 5.71f; // spawn to release, inside the limit
constexpr float kCruise = 7.0f;     // the horse with no input
constexpr float kRun = 15.0f;       // "Run" held

struct LevelFacts {
    float finish = 0, length = 0, width = 0;
    size_t hurdles = 0;
    std::vector<glm::dvec3> points;
};

struct Sequence {
    std::vector<LevelFacts> levels;
    std::vector<float> limits;
    std::vector<int> coins;

    Sequence() {
        test::TestWorld w;
        for (int n = 1; n <= 20; ++n) {
            SceneObject* root =
                w.scene().instantiate(w.engine->resources().loadTemplate("Levels/Level" + std::to_string(n)));
            auto* p = root ? root->getComponent<TrackPath>() : nullptr;
            if (!p) {
                ADD_FAILURE() << "level " << n << " has no TrackPath";
                levels.emplace_back();
                continue;
            }
            LevelFacts f{p->finishDistance, p->length(), p->width, p->hurdleDistances.size(), {}};
            for (auto& q : p->points)
                f.points.push_back(glm::dvec3(q));
            levels.push_back(f);
            w.scene().destroy(*root);
            w.frames(1);
        }
        std::ifstream in(std::string(HR_SOURCE_CONTENT_DIR) + "/scenes/GamePlay.json");
        nlohmann::json scene = nlohmann::json::parse(in);
        for (auto& o : scene["objects"])
            for (auto& c : o.value("components", nlohmann::json::array()))
                if (c["type"] == "GameManager") {
                    limits = c["leveltime"].get<std::vector<float>>();
                    coins = c["level_coins"].get<std::vector<int>>();
                }
    }
};

const Sequence& sequence() {
    static Sequence s;
    return s;
}

TEST(LevelSequence, GrowsLongerWithMoreHurdlesAndRewards) {
    const Sequence& s = sequence();
    ASSERT_EQ(s.levels.size(), 20u);
    ASSERT_EQ(s.limits.size(), 20u);
    ASSERT_EQ(s.coins.size(), 20u);
    EXPECT_NEAR(s.levels.front().finish, 300, 30);
    EXPECT_NEAR(s.levels.back().finish, 1100, 60);
    EXPECT_LE(s.levels.front().hurdles, 3u);
    EXPECT_GE(s.levels.back().hurdles, 12u);
    for (size_t i = 1; i < s.levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_GE(s.levels[i].finish, s.levels[i - 1].finish);
        EXPECT_GE(s.levels[i].hurdles, s.levels[i - 1].hurdles);
        EXPECT_LE(s.levels[i].width, s.levels[i - 1].width);
        EXPECT_GE(s.coins[i], s.coins[i - 1]);
        EXPECT_GT(s.limits[i], s.limits[i - 1]);
        // Tighter: the allowance over a reference run at 13 m/s narrows (whole seconds aside).
        auto slack = [&](size_t k) { return s.limits[k] / (kCountdown + s.levels[k].finish / 13.0f); };
        EXPECT_LE(slack(i), slack(i - 1) + 0.015f);
    }
}

// With no input the horse gallops straight on at cruise speed: from level 3 on it meets the
// fence before the finish, and on every level it would be too slow anyway.
TEST(LevelSequence, NoInputNeverWins) {
    const Sequence& s = sequence();
    for (size_t i = 0; i < s.levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        const LevelFacts& f = s.levels[i];
        EXPECT_GT(kCountdown + f.finish / kCruise, s.limits[i]);
        levelgen::DriveSettings idle;
        idle.speed = kCruise;
        idle.steer = false;
        levelgen::DriveResult r = levelgen::drive(levelgen::Polyline(f.points), f.width, f.finish, idle);
        if (i >= 2) {
            EXPECT_FALSE(r.finished);
            EXPECT_LT(r.reached, f.finish);
        }
    }
}

// A horse with the real steering (heading steps of 5 degrees, eased at 0.5 per second) that
// holds "Run" can keep inside the fences and beat the limit with the 5 s slow-motion finish to
// spare: the curves are steerable. (How much room the real autopilot keeps is the curve test's.)
TEST(LevelSequence, SteeredRunStaysOnTheTrackAndBeatsTheLimit) {
    const Sequence& s = sequence();
    for (size_t i = 0; i < s.levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        const LevelFacts& f = s.levels[i];
        levelgen::DriveSettings run;
        run.speed = kRun;
        levelgen::DriveResult r = levelgen::drive(levelgen::Polyline(f.points), f.width, f.finish, run);
        EXPECT_TRUE(r.finished) << "left the track at " << r.reached << " m";
        EXPECT_GT(r.worstMargin, 1.0) << "passes within a metre of the fence";
        EXPECT_LT(kCountdown + r.time + 5.0f, s.limits[i] * 0.95f)
            << "no room for jumps, water and the finish";
    }
}

} // namespace
} // namespace hr
