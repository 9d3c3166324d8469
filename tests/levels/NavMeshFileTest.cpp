// The navigation meshes baked with the content: the committed files are what a fresh bake of the
// committed levels gives, the gameplay scene reads them instead of running Recast, and a replay
// takes the mesh from the engine's bounded cache.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "navbake/NavBake.h"
#include "platform/NavMesh.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

std::vector<uint8_t> readBytes(const std::string& rel) {
    std::ifstream in(std::string(HR_SOURCE_CONTENT_DIR) + "/" + rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NavMeshFiles, CommittedFilesMatchAFreshBakeOfEveryLevel) {
    auto levels = navbake::bakeLevels(HR_SOURCE_CONTENT_DIR);
    ASSERT_EQ(levels.size(), 20u);
    for (auto& l : levels) {
        EXPECT_EQ(l.file, "Levels/Level" + std::to_string(l.number) + ".nav");
        // A mismatch means the levels, the bake settings or the bake code changed without
        // `cmake --build build --target levels` (or `--target navmeshes`).
        EXPECT_TRUE(readBytes(l.file) == l.bytes) << l.file << " is not what the level bakes to now";
    }
}

// Loads the gameplay scene at a level (0-based) and runs its first frame.
NavigationSystem& playLevel(test::TestWorld& w, int index) {
    PlayerPrefsManager::setCurrentLevel(index);
    w.engine->scenes().loadNow("GamePlay");
    w.frames(1);
    return w.engine->scene().system<NavigationSystem>();
}

TEST(NavMeshFiles, GameplayReadsTheFileAndAReplayUsesTheEngineCache) {
    for (int index : {0, 19}) {
        test::TestWorld w;
        NavigationSystem& nav = playLevel(w, index);
        EXPECT_TRUE(nav.isBaked());
        EXPECT_EQ(nav.bakedFileLoads(), 1) << "level " << index + 1;
        EXPECT_EQ(nav.recastBakeCount(), 0) << "level " << index + 1;
        EXPECT_EQ(nav.bakedKey(), nav.contentKey());
        EXPECT_GT(nav.blockedPolygonCount(), 0) << "the hurdles are known to the loaded mesh";
        for (auto& line : w.engine->log().lines())
            EXPECT_NE(line.category, "navigation") << line.text;
        EXPECT_EQ(w.engine->contentErrors(), 0) << w.engine->lastContentError();

        NavigationSystem& replay = playLevel(w, index);
        EXPECT_TRUE(replay.isBaked());
        EXPECT_EQ(replay.bakedFileLoads(), 0) << "the replay's mesh comes from memory";
        EXPECT_EQ(replay.recastBakeCount(), 0);
    }
}

TEST(NavMeshFiles, TheEngineCacheKeepsOnlyTheRecentLevels) {
    test::TestWorld w;
    for (int index = 0; index < 10; ++index)
        playLevel(w, index);
    EXPECT_EQ(w.engine->navMeshCache().size(), 8u);
    // Levels 1 and 2 were pushed out: level 1 is read from its file again, level 10 is in memory.
    EXPECT_EQ(playLevel(w, 0).bakedFileLoads(), 1);
    EXPECT_EQ(playLevel(w, 9).bakedFileLoads(), 0);
    EXPECT_EQ(w.engine->navMeshCache().size(), 8u);
}

} // namespace
} // namespace hr
