// Rivals race on their own lines: spread across the track between the hurdles, not one file
// behind the leader on the shortest way to the finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TrackPath.h"
#include "rivals/RacingLine.h"
#include "session/Autopilot.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

float median(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0f : v[v.size() / 2];
}

// Level 10: three rivals of different speeds on a track with eight hurdles and five bends.
TEST(RacingLine, RivalsKeepApartAcrossTheTrackAndInsideTheFences) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(9);
    w.engine->scenes().loadNow("GamePlay");
    Autopilot pilot(*w.engine);
    const double dt = 1.0 / 60.0;
    TrackPath* track = nullptr;
    std::vector<std::vector<float>> sides; // per rival, its offset right of the centreline
    std::vector<float> spread;             // per sample, widest minus narrowest offset
    for (int f = 0; f < 60 * 90; ++f) {
        pilot.beforeFrame();
        w.engine->frameSeconds(dt);
        GameManager* gm = GameManager::inst.get();
        if (!gm || (gm->levelCompletePanel && gm->levelCompletePanel->activeSelf())) break;
        if (!track) track = w.scene().findComponent<TrackPath>();
        if (f % 15 || !track || !EnemySpwaner::inst || !gm->controls->activeSelf()) continue;
        auto& rivals = EnemySpwaner::inst->enemyClone;
        sides.resize(rivals.size());
        float lo = 1e9f, hi = -1e9f;
        for (size_t i = 0; i < rivals.size(); ++i) {
            glm::vec3 p = rivals[i]->transform().position();
            float a = track->distanceAlong(p);
            if (a > track->finishDistance) continue; // past the line they head for the target
            float side = track->sideOf(p, a);
            ASSERT_LE(std::abs(side), track->width / 2) << rivals[i]->name() << " at " << a << " m";
            sides[i].push_back(side);
            lo = std::min(lo, side);
            hi = std::max(hi, side);
        }
        if (hi > lo) spread.push_back(hi - lo);
    }
    ASSERT_EQ(sides.size(), 3u);
    ASSERT_GT(spread.size(), 100u); // sampled every quarter second over the race
    // Most of the time the field covers a good part of the track's width...
    EXPECT_GT(median(spread), 5.0f) << "samples " << spread.size();
    // ...and each rival mostly runs in a lane of its own, a horse's width and more from the others'.
    std::vector<float> lanes;
    lanes.reserve(sides.size());
    for (auto& s : sides)
        lanes.push_back(median(s));
    std::sort(lanes.begin(), lanes.end());
    for (size_t i = 1; i < lanes.size(); ++i)
        EXPECT_GT(lanes[i] - lanes[i - 1], 2.0f)
            << "lanes " << lanes[0] << ", " << lanes[1] << ", " << lanes[2];
}

} // namespace
} // namespace hr
