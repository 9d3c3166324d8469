// The horse's dress for the selected horse and the rival spawner's list, each on a small scene.
#include <gtest/gtest.h>

#include "platform/Animator.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/PlayerPrefsManager.h"
#include "race/PlayerSpecification.h"
#include "support/TestWorld.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

// An object without a Renderer, or a Renderer without a material, gives an empty string, so a
// missing part shows as a failed comparison and not as a null dereference.
std::string materialOf(test::TestWorld& w, const char* path) {
    auto* r = test::componentOn<Renderer>(w, path);
    return r && r->material ? r->material->resourcePath() : "";
}

// Each case builds its own world, so no material or log line carries over from the case before.
// The meshes start in black and blue, which is also entry 1 of the list: selecting horse 1 would
// look the same as no change, so only 0 and 2 can show that the materials were swapped.
TEST(PlayerSpecificationTest, DressesHorseAndRiderInTheSelectedHorsesMaterials) {
    struct Case {
        int selected;
        const char* coat;
        const char* silk;
    } cases[] = {
        {0, "Materials/CoatBay", "Materials/SilkRed"},
        {2, "Materials/CoatWhite", "Materials/SilkYellow"},
        {3, "Materials/CoatBlack", "Materials/SilkBlue"}, // beyond the list: left as it was
        {-1, "Materials/CoatBlack", "Materials/SilkBlue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        test::TestWorld w;
        w.prefs.setInt(PrefKeys::kCurrentPlayerSelect, c.selected);
        test::buildScene(w, R"([{"name": "Horse", "components": [{"type": "PlayerSpecification",
            "horse_mesh": {"ref": "Horse/Coat"}, "player_mesh": {"ref": "Horse/Silk"},
            "player_specifcation": [
                {"hors_material": {"material": "Materials/CoatBay"}, "player_material": {"material": "Materials/SilkRed"}},
                {"hors_material": {"material": "Materials/CoatBlack"}, "player_material": {"material": "Materials/SilkBlue"}},
                {"hors_material": {"material": "Materials/CoatWhite"}, "player_material": {"material": "Materials/SilkYellow"}}]}],
            "children": [
                {"name": "Coat", "components": [{"type": "Renderer", "material": {"material": "Materials/CoatBlack"}}]},
                {"name": "Silk", "components": [{"type": "Renderer", "material": {"material": "Materials/SilkBlue"}}]}]}])");
        EXPECT_EQ(materialOf(w, "Horse/Coat"), "Materials/CoatBlack"); // not before the first frame
        w.frames(1);
        EXPECT_EQ(materialOf(w, "Horse/Coat"), c.coat);
        EXPECT_EQ(materialOf(w, "Horse/Silk"), c.silk);
        // The list has three entries, so 3 is the first index past its end. Comparing against the
        // flag checks both directions: 3 and -1 must log the message, 0 and 2 must not.
        bool outside = c.selected < 0 || c.selected >= 3;
        EXPECT_EQ(w.engine->log().contains("player_specifcation has no entry for horse " +
                                           std::to_string(c.selected)),
                  outside);
    }
}

// The templates are listed as 3, 1, 2, so a result sorted by name would not pass for list order.
// Only P1 is turned, which lets a rival that ignores its point's rotation be noticed. A failed
// ASSERT in SetUp keeps the test body from running, so the tests may use sp without a check.
struct RivalSpawner : ::testing::Test {
    test::TestWorld w;
    EnemySpwaner* sp = nullptr;
    void SetUp() override {
        test::buildScene(w, R"([
            {"name": "P0", "transform": {"position": [0, 0, 0]}},
            {"name": "P1", "transform": {"position": [3, 0, 0], "rotation": [0, 90, 0]}},
            {"name": "P2", "transform": {"position": [6, 0, 0]}},
            {"name": "Spawner", "components": [{"type": "EnemySpwaner",
                "spwanPoints": [{"ref": "P0"}, {"ref": "P1"}, {"ref": "P2"}],
                "enemy": [{"template": "Rivals/Rival3"}, {"template": "Rivals/Rival1"}, {"template": "Rivals/Rival2"}]}]}])");
        sp = test::componentOn<EnemySpwaner>(w, "Spawner");
        ASSERT_NE(sp, nullptr);
    }
    // An empty handle becomes an empty name, so it still takes its place in the compared list.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& r : sp->enemyClone)
            out.push_back(r ? r->name() : "");
        return out;
    }
};

TEST_F(RivalSpawner, SpawnsInListOrderAtTheMatchingPointAndAppendsOnASecondCall) {
    sp->EnemyInstantiate();
    // Fatal on mismatch, because the loop below indexes three entries.
    ASSERT_EQ(names(), (std::vector<std::string>{"Rival3", "Rival1", "Rival2"}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(glm::distance(sp->enemyClone[i]->transform().position(), sp->spwanPoints[i]->position()),
                    0.0f, 1e-4);
        // A quaternion and its negation describe the same rotation, so the dot product may be 1 or
        // -1 when the two agree; hence the absolute value.
        EXPECT_NEAR(
            std::fabs(glm::dot(sp->enemyClone[i]->transform().rotation(), sp->spwanPoints[i]->rotation())),
            1.0f, 1e-5);
    }
    SceneObject* first = sp->enemyClone[0].get();
    sp->EnemyInstantiate(); // a second call spawns a second field after the first
    ASSERT_EQ(names(),
              (std::vector<std::string>{"Rival3", "Rival1", "Rival2", "Rival3", "Rival1", "Rival2"}));
    EXPECT_EQ(sp->enemyClone[0].get(), first);
    EXPECT_NE(sp->enemyClone[3].get(), first);
    // Counted by tag in the scene, independently of the spawner's own list.
    EXPECT_EQ(w.scene().findAllWithTag("Enemy").size(), 6u);
    // Each rival of a field gallops at its own cadence (set by its start point), so their hoof
    // beats do not all fall on the same instants.
    std::vector<float> cadence;
    for (size_t i = 0; i < 3; ++i)
        cadence.push_back(sp->enemyClone[i]->getComponent<Animator>()->speed);
    for (size_t i = 0; i < cadence.size(); ++i) {
        EXPECT_NEAR(cadence[i], 1.0f, 0.0601f);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(cadence[i], cadence[j]) << i << " " << j;
    }
}

TEST_F(RivalSpawner, ARivalWithoutAStartPointIsSkipped) {
    // Leaves two points for three templates, so index 2 has no partner. The expected list holds
    // two names and no empty one: the skipped rival adds no entry.
    sp->spwanPoints.pop_back();
    sp->EnemyInstantiate();
    EXPECT_EQ(names(), (std::vector<std::string>{"Rival3", "Rival1"}));
    EXPECT_TRUE(w.engine->log().contains("rival 2 has no start point"));
}

} // namespace
} // namespace hr
