// The ghost rides the stored poses of the best run, and the race around it runs exactly as without.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "locomotion/MyBaseController.h"
#include "race/GameManager.h"
#include "race/GhostRider.h"
#include "race/PlayerPrefsManager.h"
#include "race/ReplayKeeper.h"
#include "session/Autopilot.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

struct Frame {
    float time;
    glm::vec3 player;
    bool ghostShown;
    glm::vec3 ghost;
    float gap;
    bool hasGap;
    bool won;
};

struct Ghosts : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("hr-ghosts-" + std::to_string(::getpid()));
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override {
        PlayerPrefsManager::setCurrentLevel(0);
        fs::remove_all(dir);
    }

    // One autopilot race of `level` in a fresh store, with replays kept in `dir`; every frame's
    // player and ghost positions, until the result panel has shown for a second.
    std::vector<Frame> race(int level, bool ghostsOn = true, double dt = 1.0 / 60.0) {
        test::TestWorld w;
        w.engine->setSaveDirectory(dir.string());
        if (!ghostsOn) w.prefs.setInt(GhostRider::kSettingKey, 0);
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        Autopilot pilot(*w.engine);
        std::vector<Frame> out;
        int after = -1;
        for (int i = 0; i < 200 / dt && after != 0; ++i, after -= after > 0) {
            pilot.beforeFrame();
            w.engine->frameSeconds(dt);
            GameManager* gm = GameManager::inst.get();
            if (after < 0 && gm->levelCompletePanel->activeSelf()) after = int(1.0 / dt);
            Frame f{};
            f.won = after >= 0;
            f.time = ReplayKeeper::instance->sceneTime();
            if (gm->horseController) f.player = gm->horseController->transform().position();
            auto* ghost = w.scene().findComponent<GhostRider>();
            SceneObject* g = ghost ? ghost->ghostObject() : nullptr;
            f.ghostShown = g && g->activeInHierarchy();
            if (f.ghostShown) f.ghost = g->transform().position();
            if (ghost) f.hasGap = ghost->gap(f.gap);
            out.push_back(f);
        }
        EXPECT_EQ(after, 0) << "level " << level << " was not won";
        return out;
    }
};

// At 60 frames a second, and at 10 (several physics steps a frame, as on a slow machine).
TEST_F(Ghosts, TheGhostRidesTheBestRunAndTheRaceIsTheSameWithIt) {
    const int level = 2; // water on the way
    for (double dt : {1.0 / 60.0, 0.1}) {
        SCOPED_TRACE("frame " + std::to_string(dt));
        fs::remove_all(dir);
        std::vector<Frame> first = race(level, true, dt);
        ASSERT_TRUE(fs::exists(bestReplayPath(dir.string(), level)));
        for (const Frame& f : first)
            ASSERT_FALSE(f.ghostShown) << "a ghost before any win";

        std::vector<Frame> second = race(level, true, dt);
        ASSERT_EQ(second.size(), first.size());
        int shown = 0;
        float worst = 0.0f;
        for (size_t i = 0; i < first.size(); ++i) {
            // The player's horse moves exactly as it did without a ghost beside it.
            ASSERT_EQ(second[i].player, first[i].player) << "frame " << i;
            if (!second[i].ghostShown) continue;
            ++shown;
            // The kept run ends where it was saved, at the result panel; the ghost waits there.
            if (!first[i].won) worst = std::max(worst, glm::length(second[i].ghost - first[i].player));
        }
        // From the spawn to the result panel, within a few centimetres of where the best run was.
        EXPECT_GT(shown, int(first.size()) * 9 / 10);
        EXPECT_LT(worst, 0.05f);
        // The same run again: level with the ghost all the way.
        size_t mid = first.size() / 2;
        ASSERT_TRUE(second[mid].hasGap);
        EXPECT_NEAR(second[mid].gap, 0.0f, 0.06f);
    }
}

TEST_F(Ghosts, NoGhostWhenTheSettingIsOff) {
    race(0);
    for (const Frame& f : race(0, false))
        ASSERT_FALSE(f.ghostShown);
}

} // namespace
} // namespace hr
