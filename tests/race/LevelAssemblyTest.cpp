// The gameplay scene builds the level of the current level index under its spawn points.
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

struct LevelAssembly : ::testing::TestWithParam<std::tuple<int, const char*, const char*>> {};

TEST_P(LevelAssembly, EnvironmentAndLevelTemplatesByIndex) {
    auto [level, env, track] = GetParam();
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(level);
    w.engine->scenes().loadNow("GamePlay");
    Scene& s = w.scene();
    SceneObject* envSpawn = s.find("EnvironmentSpawn");
    SceneObject* levelSpawn = s.find("LevelSpawn");
    ASSERT_NE(envSpawn, nullptr);
    ASSERT_EQ(envSpawn->transform().childCount(), 1);
    EXPECT_EQ(envSpawn->transform().child(0)->sceneObject().name(), env);
    ASSERT_EQ(levelSpawn->transform().childCount(), 1);
    EXPECT_EQ(levelSpawn->transform().child(0)->sceneObject().name(), track);
    // The level's gates are there before any enable hook looks for them.
    EXPECT_NE(s.findWithTag("Door"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Indices, LevelAssembly,
                         ::testing::Values(std::make_tuple(0, "Env1_10", "Level1"),
                                           std::make_tuple(9, "Env1_10", "Level10"),
                                           std::make_tuple(10, "Environment 11_20", "Level11"),
                                           std::make_tuple(19, "Environment 11_20", "Level20")));

// The level's rivals and the selected horse are read with every asset they name while the scene
// loads: the frame that spawns them (the worst of a race) reads no content.
TEST(LevelAssemblyEdge, TheSpawningFrameReadsNoContent) {
    for (int level : {0, 19}) {
        SCOPED_TRACE(level);
        test::TestWorld w;
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        Resources& r = w.engine->resources();
        const size_t files = r.parsedFileCount(), templates = r.cachedTemplateCount(),
                     assets = r.cachedAssetCount();
        w.frames(1);
        ASSERT_NE(EnemySpwaner::inst, nullptr);
        EXPECT_FALSE(EnemySpwaner::inst->enemyClone.empty());
        EXPECT_NE(w.scene().findWithTag("Player"), nullptr);
        EXPECT_EQ(r.parsedFileCount(), files);
        EXPECT_EQ(r.cachedTemplateCount(), templates);
        EXPECT_EQ(r.cachedAssetCount(), assets);
        EXPECT_EQ(w.engine->contentErrors(), 0);
    }
}

// Read at load, a horse the content does not have is still reported when it would have spawned.
TEST(LevelAssemblyEdge, AHorseThatCannotBeReadIsReportedWhenItWouldSpawn) {
    test::TestWorld w;
    w.prefs.setInt(PrefKeys::kCurrentPlayerSelect, 7);
    w.engine->scenes().loadNow("GamePlay");
    EXPECT_EQ(w.engine->contentErrors(), 0);
    w.frames(1);
    EXPECT_EQ(w.engine->contentErrors(), 1);
    EXPECT_EQ(w.engine->lastContentError(),
              "scenes/GamePlay.json: PlayerSpwaner on 'PlayerSpawner', current_Player 7: template "
              "'Horse/MyHorse7': Horse/MyHorse7.json: file not found in the content folder");
    EXPECT_EQ(w.scene().findWithTag("Player"), nullptr);
}

TEST(LevelAssemblyEdge, IndexBeyondTheListPlacesOnlyTheEnvironment) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(25);
    w.engine->scenes().loadNow("GamePlay");
    EXPECT_EQ(w.scene().find("EnvironmentSpawn")->transform().childCount(), 1);
    EXPECT_EQ(w.scene().find("LevelSpawn")->transform().childCount(), 0);
}

// The level assembly itself places both templates at its spawn points' world poses, under them.
TEST(LevelAssemblyEdge, InstancesSitAtTheirSpawnPointsWorldPose) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(1);
    test::buildScene(w, R"([
        {"name": "Track", "transform": {"position": [10, 0, 0], "rotation": [0, 30, 0]}, "children": [
            {"name": "LevelSpawn", "transform": {"position": [5, 1, -3], "rotation": [0, 60, 0]}}]},
        {"name": "EnvSpawn", "transform": {"position": [-4, 2, 7], "rotation": [0, 180, 0]}},
        {"name": "Assembly", "components": [{"type": "LevelController", "levels_name": ["Level1", "Level2"],
            "levelSpwanPoint": {"ref": "Track/LevelSpawn"}, "environmentSpwanPoint": {"ref": "EnvSpawn"}}]}])");
    PlayerPrefsManager::setCurrentLevel(0);
    struct Case {
        const char* spawn;
        const char* placed;
    } cases[] = {{"Track/LevelSpawn", "Level2"}, {"EnvSpawn", "Env1_10"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placed);
        Transform& spawn = w.scene().find(c.spawn)->transform();
        ASSERT_EQ(spawn.childCount(), 1);
        Transform& o = *spawn.child(0);
        EXPECT_EQ(o.sceneObject().name(), c.placed);
        EXPECT_NEAR(glm::distance(o.position(), spawn.position()), 0.0f, 1e-4);
        EXPECT_NEAR(std::fabs(glm::dot(o.rotation(), spawn.rotation())), 1.0f, 1e-5);
        EXPECT_NEAR(glm::length(o.localPosition()), 0.0f, 1e-4);
    }
    EXPECT_NEAR(w.scene().find("Track/LevelSpawn")->transform().eulerAngles().y, 90.0f, 1e-3);
}

} // namespace
} // namespace hr
