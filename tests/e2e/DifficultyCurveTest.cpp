// The difficulty curve of the shipped levels, measured by the real binary the way
// docs/LEVELS.md says: `horserace levels --table --json` (four riders, every level, races in
// parallel processes). The targets: the autopilot wins everywhere on the starter and on the best
// horse; Run held alone loses from level 3 on; a sloppy rider wins early and loses late; the
// autopilot's margin shrinks; late rivals can beat the starter horse to the line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/RunGame.h"

namespace hr {
namespace {

bool won(const nlohmann::json& row, const char* rider) {
    return row[rider]["outcome"] == "win";
}

TEST(DifficultyCurve, MeetsItsTargets) {
    std::string out;
    ASSERT_EQ(test::runGame("levels --table --json", out), 0);
    const nlohmann::json rows = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 20u);
    const size_t n = rows.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_TRUE(won(row, "autopilot")) << row["autopilot"].dump();
        EXPECT_TRUE(won(row, "best_horse")) << row["best_horse"].dump();
        if (i >= 2) {
            EXPECT_FALSE(won(row, "run_only")) << row["run_only"].dump();
        }
        if (i < 5) {
            EXPECT_TRUE(won(row, "sloppy")) << row["sloppy"].dump();
        }
        // A win's finish time is inside the limit by more than the slow-motion finish.
        if (won(row, "autopilot")) {
            EXPECT_GT(row["autopilot"]["margin"].get<double>(), 5.0);
        }
    }
    int sloppyLateLosses = 0, beatenLate = 0;
    for (size_t i = n - 5; i < n; ++i) {
        sloppyLateLosses += !won(rows[i], "sloppy");
        beatenLate += rows[i]["autopilot"]["placing"].get<int>() > 1;
    }
    EXPECT_GE(sloppyLateLosses, 4) << "the sloppy rider should lose most of the last five";
    EXPECT_GE(beatenLate, 1) << "a rival should beat the starter horse on some late level";

    // The autopilot's margin shrinks: the last level's is well under the first's, the mean of the
    // last five under that of the first five, and no level gives more than half a second
    // (whole-second limits) over the one before.
    std::vector<double> m;
    for (const auto& row : rows) {
        ASSERT_TRUE(row["autopilot"]["margin"].is_number()) << row.dump();
        m.push_back(row["autopilot"]["margin"].get<double>());
    }
    EXPECT_LT(m.back(), m.front() * 0.7);
    double early = 0, late = 0;
    for (int i = 0; i < 5; ++i) {
        early += m[i];
        late += m[m.size() - 5 + i];
    }
    EXPECT_LT(late, early);
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_LE(m[i], m[i - 1] + 0.6) << "level " << i + 1;
}

} // namespace
} // namespace hr
