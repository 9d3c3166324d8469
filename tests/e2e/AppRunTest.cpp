// The whole app from the splash, driven by the README's example script, and the horse the stable
// selects being the one that races.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "locomotion/MyBaseController.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "support/RunGame.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(AppRun, ReadmeExampleGoesFromFirstLaunchToABoughtAndSelectedHorse) {
    auto store = std::filesystem::temp_directory_path() /
                 ("hr-first-session-" + std::to_string(::getpid()) + ".sqlite");
    // The store and what SQLite and the store's lock leave beside it go, whatever the test's end.
    struct Cleanup {
        std::filesystem::path store;
        ~Cleanup() {
            std::error_code ec;
            for (const char* s : {"", "-wal", "-shm", ".lock"})
                std::filesystem::remove(store.string() + s, ec);
        }
    } cleanup{store};
    std::filesystem::remove(store);
    std::string out;
    int status = test::runGame("run --script " + std::string(HR_SOURCE_DIR) +
                                   "/docs/examples/first-session.json --prefs " + store.string() + " --json",
                               out);
    ASSERT_EQ(status, 0) << out;
    auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["scene"], "MainMenu");
    auto& prefs = j["prefs"];
    EXPECT_EQ(prefs["privacy"], 1);             // the notice was shown
    EXPECT_EQ(prefs["UnlockedLevel"], 1);       // level 1 won
    EXPECT_EQ(prefs["current_horse1"], 1);      // horse 1 bought
    EXPECT_EQ(prefs["CurrentPlayerSelect"], 1); // and selected
    EXPECT_EQ(prefs["coin"],
              100 + 5 + 100 + 500 - 500); // start grant, a collectable, level reward, video, price
    // A second launch with the same store skips the notice: it is not in the visible panels.
    std::string again;
    ASSERT_EQ(test::runGame("run --until 6 --prefs " + store.string() + " --json", again), 0);
    auto k = nlohmann::json::parse(again);
    EXPECT_EQ(k["scene"], "MainMenu");
    for (auto& v : k["visible"])
        EXPECT_EQ(v.get<std::string>().find("Notice"), std::string::npos);
}

TEST(AppRun, TheSelectedHorseIsSpawnedAndDressed) {
    test::TestWorld w;
    w.prefs.setInt("CurrentPlayerSelect", 2);
    w.engine->scenes().loadNow("GamePlay");
    w.frames(3);
    ASSERT_TRUE(GameManager::inst && GameManager::inst->horseController);
    SceneObject& horse = GameManager::inst->horseController->sceneObject();
    EXPECT_EQ(horse.name(), "MyHorse2");
    auto* torso = horse.transform().find("Body/Torso")->sceneObject().getComponent<Renderer>();
    ASSERT_TRUE(torso && torso->material);
    EXPECT_EQ(torso->material->resourcePath(), "Materials/CoatWhite");
}

} // namespace
} // namespace hr
