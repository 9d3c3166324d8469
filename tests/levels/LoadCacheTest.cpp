// Scene loads read each content file once per run: a level template and its JSON share one parse,
// and going back and forth between the menu and a race parses nothing new.
#include <gtest/gtest.h>

#include "platform/NavMesh.h"
#include "platform/Scene.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(LoadCache, ATemplateAndItsFileAreParsedOnceInEitherOrder) {
    test::TestWorld w;
    Resources& r = w.engine->resources();
    const size_t before = r.parsedFileCount();
    Prefab level = r.loadTemplate("Levels/Level20");
    auto json = r.loadJson("Levels/Level20.json");
    EXPECT_EQ(r.parsedFileCount(), before + 1);
    EXPECT_EQ(json.get(), &level.data()->root) << "one tree in memory, not a copy";

    auto env = r.loadJson("Env/Env1_10.json");
    Prefab envTemplate = r.loadTemplate("Env/Env1_10");
    EXPECT_EQ(r.parsedFileCount(), before + 2);
    EXPECT_EQ(envTemplate.data()->root, *env);
    EXPECT_EQ(r.loadTemplate("Levels/Level20").data(), level.data());
}

TEST(LoadCache, MenuAndRaceAgainParseNothingNewAndBakeNothing) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(19);
    auto round = [&] {
        w.engine->scenes().loadNow("MainMenu");
        w.frames(1);
        w.engine->scenes().loadNow("GamePlay");
        w.frames(1);
        return &w.engine->scene().system<NavigationSystem>();
    };
    round();
    const size_t parsed = w.engine->resources().parsedFileCount();
    EXPECT_GT(parsed, 10u);
    NavigationSystem* nav = round();
    EXPECT_EQ(w.engine->resources().parsedFileCount(), parsed);
    EXPECT_TRUE(nav->isBaked());
    EXPECT_EQ(nav->recastBakeCount(), 0);
    EXPECT_EQ(nav->bakedFileLoads(), 0) << "the mesh of the first race is still in the engine's cache";
    EXPECT_EQ(w.engine->contentErrors(), 0) << w.engine->lastContentError();
}

} // namespace
} // namespace hr
