// The gameplay scene builds the level of the current level index under its spawn points.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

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
                         ::testing::Values(std::make_tuple(0, "Env1_10", "Level1"), std::make_tuple(9, "Env1_10", "Level10"),
                                           std::make_tuple(10, "Environment 11_20", "Level11"),
                                           std::make_tuple(19, "Environment 11_20", "Level20")));

TEST(LevelAssemblyEdge, IndexBeyondTheListPlacesOnlyTheEnvironment) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(25);
    w.engine->scenes().loadNow("GamePlay");
    EXPECT_EQ(w.scene().find("EnvironmentSpawn")->transform().childCount(), 1);
    EXPECT_EQ(w.scene().find("LevelSpawn")->transform().childCount(), 0);
}

TEST(LevelAssemblyEdge, InstancesSitAtTheirSpawnPointsWorldPose) {
    test::TestWorld w;
    Scene& s = w.scene();
    SceneObject& spawn = s.createObject("Spawn");
    spawn.transform().setPosition({5, 1, -3});
    spawn.transform().setEulerAngles({0, 90, 0});
    SceneObject* o = s.instantiate(w.engine->resources().loadTemplate("Levels/Level1"), spawn.transform().position(),
                                   spawn.transform().rotation());
    o->transform().setParent(&spawn.transform(), true);
    EXPECT_NEAR(glm::length(o->transform().position() - glm::vec3(5, 1, -3)), 0.0f, 1e-4);
    EXPECT_NEAR(o->transform().eulerAngles().y, 90.0f, 1e-3);
    EXPECT_NEAR(glm::length(o->transform().localPosition()), 0.0f, 1e-4);
}

} // namespace
} // namespace hr
