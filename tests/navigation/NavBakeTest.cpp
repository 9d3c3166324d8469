// Baking: the scene-file format of the navigation components, bad content, rebakes when the
// level changes, and the baked bytes that a cache keeps between scenes.
#include <gtest/gtest.h>

#include "navigation/NavWorld.h"
#include "platform/LoadError.h"
#include "platform/SceneLoader.h"
#include "platform/SceneManager.h"
#include "support/TestWorld.h"

namespace hr::test {
namespace {

// Builds objects from JSON text straight into the scene the world already has. Nothing is read
// from disk: "navtest.json" is only the name under which errors are reported, and the wrong-type
// test looks for it. The roots returned by buildScene go to finishBuild, so an exception from the
// first step leaves the build unfinished.
void loadScene(NavWorld& nw, const char* text) {
    auto roots = SceneLoader::buildScene(nw.scene(), Json::parse(text), "navtest.json");
    nw.scene().finishBuild(roots);
}

TEST(NavBake, SceneFileFormatOfSurfacesObstaclesAndSettings) {
    NavWorld nw;
    // A box track, a ramp of triangles up to a platform 2 m high (14 degrees; the platform's
    // triangles wound the other way round, which walks just the same), a hurdle and finer cells.
    loadScene(nw, R"({"name": "NavFixture", "objects": [
        {"name": "Track", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "NavSurface", "size": [10, 1, 40]},
                        {"type": "NavMeshSettings", "cellSize": 0.25, "agentRadius": 0.5}]},
        {"name": "Ramp", "transform": {"position": [0, 0, 20]},
         "components": [{"type": "NavSurface",
                         "vertices": [[-5, 0, 0], [5, 0, 0], [5, 2, 8], [-5, 2, 8], [5, 2, 16], [-5, 2, 16]],
                         "triangles": [0, 3, 1, 1, 3, 2, 3, 2, 5, 2, 4, 5]}]},
        {"name": "Hurdle", "transform": {"position": [0, 0, -5]},
         "components": [{"type": "NavObstacle", "size": [12, 2, 0.4], "center": [0, 1, 0], "enabled": false}]},
        {"name": "Horse", "transform": {"position": [0, 0, -15]},
         "components": [{"type": "NavAgent", "speed": 5, "updateRotation": false}]}]})");
    NavigationSystem& nav = nw.nav();
    // The two values set in the file are 0.25 and 0.5, both exact in binary, so plain equality
    // works. cellHeight is absent from the JSON.
    EXPECT_EQ(nav.settings().cellSize, 0.25f);
    EXPECT_EQ(nav.settings().agentRadius, 0.5f);
    EXPECT_EQ(nav.settings().cellHeight, 0.2f) << "unset fields keep their defaults";

    auto* a = nw.scene().find("Horse")->getComponent<NavAgent>();
    // The ramp object stands at z 20 and its platform spans local z 8 to 16, which is world z 28
    // to 36. The goal at z 32 is the middle of it, so reaching it needs the box, the slope and the
    // reversed triangles to join into one mesh.
    ASSERT_TRUE(a->setDestination({0, 2, 32}));
    EXPECT_NEAR(a->destination().y, 2.0f, 0.3f) << "the platform at the top of the ramp";
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 20.0));
    EXPECT_NEAR(pos(a).y, 2.0f, 0.3f);
    EXPECT_EQ(a->transform().eulerAngles().y, 0.0f) << "rotation updates were off";

    // The hurdle came in disabled; enabled it closes the way back.
    nw.scene().find("Hurdle")->getComponent<NavObstacle>()->setEnabled(true);
    // The hurdle at z -5 is 12 m wide on a 10 m track, so there is no way round it.
    a->setDestination({0, 0, -15});
    // A fixed time is used because arrival is not expected. At 5 m/s, 15 s is enough for 75 m,
    // while the way back from z 32 to z -15 is only 47 m, so an open hurdle would have been
    // passed.
    nw.w.runSeconds(15.0);
    EXPECT_GT(pos(a).z, -5.0f);
    EXPECT_EQ(nw.w.engine->contentErrors(), 0);
}

// The first vertex has two numbers instead of three. The message has to carry both the file name
// and the path to the value inside the JSON, so that a level author can find it.
TEST(NavBake, WrongFieldTypeInASceneFileNamesTheFileAndPlace) {
    NavWorld nw;
    try {
        loadScene(nw, R"({"name": "Bad", "objects": [
            {"name": "Track", "components": [{"type": "NavSurface", "vertices": [[0, 0], [1, 0, 0]]}]}]})");
        // Reached only when loading returns normally. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "expected a load error";
    } catch (const LoadError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("navtest.json"), std::string::npos) << m;
        EXPECT_NE(m.find("vertices/0"), std::string::npos) << m;
    }
}

// One kind of broken level. The message is matched as a substring, so it can leave out text that
// varies, and stillBakes is the expected answer both for the mesh and for the horse's path
// request.
struct BadContent {
    const char* name;
    std::function<void(NavWorld&)> build;
    const char* message; // part of the one content error
    bool stillBakes;
};

class BadBake : public ::testing::TestWithParam<BadContent> {};

// Shared check for every row: the broken level is built first, then a horse asks for a path, which
// makes the scene bake. Broken content must cost one content error and, where a usable track
// remains, nothing more.
TEST_P(BadBake, OneClearErrorAndNoCrash) {
    const BadContent& c = GetParam();
    NavWorld nw;
    c.build(nw);
    NavAgent* a = nw.horse({0, 0, -10});
    bool walked = a->setDestination({0, 0, 10});
    // The extra frames would push the count above one if the error were reported again on every
    // frame.
    nw.w.frames(3);
    EXPECT_EQ(nw.w.engine->contentErrors(), 1) << nw.w.engine->lastContentError();
    // The scene comes first, as in every content error: it is where the navigation came from.
    EXPECT_EQ(nw.w.engine->lastContentError().rfind("scene 'Test': ", 0), 0u)
        << nw.w.engine->lastContentError();
    EXPECT_NE(nw.w.engine->lastContentError().find(c.message), std::string::npos)
        << nw.w.engine->lastContentError();
    // With a good track beside the bad piece, the mesh exists and the request succeeds. With no
    // mesh at all, both are false.
    EXPECT_EQ(nw.nav().isBaked(), c.stillBakes);
    EXPECT_EQ(walked, c.stillBakes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBake,
    ::testing::Values(
        BadContent{
            "TriangleIndexOutOfRange",
            [](NavWorld& nw) {
                // The good track comes first because the bad object is parented to it by name;
                // that parent also gives the 'Track/Bad' path in the message.
                nw.track();
                SceneObject& o = nw.scene().createObject("Bad", &nw.scene().find("Track")->transform());
                // Three vertices allow indices 0 to 2, so the 9 in the last position is the one
                // reported as triangles[2].
                o.addComponent<NavSurface>()->setTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 9});
            },
            "NavSurface on 'Track/Bad': triangles[2] is 9, outside the 3 vertices", true},
        BadContent{"TriangleCountNotAMultipleOfThree",
                   [](NavWorld& nw) {
                       nw.track();
                       nw.scene().createObject("Odd").addComponent<NavSurface>()->setTriangles(
                           {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1});
                   },
                   "NavSurface on 'Odd': triangles holds 2 indices, not a multiple of 3", true},
        // Finite, but its tile number would not fit an int.
        BadContent{"VertexFarOutside",
                   [](NavWorld& nw) {
                       nw.track();
                       nw.scene().createObject("Far").addComponent<NavSurface>()->setTriangles(
                           {{0, 0, 0}, {1e30f, 0, 0}, {0, 0, 1}}, {0, 1, 2});
                   },
                   "NavSurface on 'Far': vertices[1] is not a finite point within 1000000 m", true},
        BadContent{"NegativeCellSize",
                   [](NavWorld& nw) {
                       nw.track();
                       // The value is replaced, not the bake refused: -1 is below the minimum of
                       // 0.01, so 0.5 is used and the track still bakes.
                       nw.scene().createObject("Settings").addComponent<NavMeshSettings>()->cellSize = -1.0f;
                   },
                   "NavMeshSettings on 'Settings': cellSize must be at least 0.01 (got -1); 0.5 is used",
                   true},
        BadContent{"OnlyAWall",
                   [](NavWorld& nw) {
                       // An upright quad in the plane z = 0, 10 m wide and 5 m high. No track is
                       // added, so the bake ends with no walkable ground.
                       nw.scene().createObject("Wall").addComponent<NavSurface>()->setTriangles(
                           {{-5, 0, 0}, {5, 0, 0}, {5, 5, 0}, {-5, 5, 0}}, {0, 1, 2, 0, 2, 3});
                   },
                   "not baked: nothing is walkable", false},
        BadContent{"TooLargeForOnePiece",
                   [](NavWorld& nw) {
                       nw.track({5000, 1, 5000});
                   },
                   "too large to bake", false}),
    [](const auto& info) { return std::string(info.param.name); });

// In a scene loaded from its file, the navigation's errors name that file.
TEST(NavBake, ErrorsInALoadedSceneNameItsFile) {
    // Uses a real scene from the content instead of the empty 'Test' scene, because the error
    // prefix depends on where the scene came from.
    TestWorld game;
    game.engine->scenes().loadNow("GamePlay");
    SceneObject& bad = game.scene().createObject("Bad");
    bad.addComponent<NavSurface>()->setTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7});
    // The result is not checked: this test is only about the text of the error that the bake
    // reports.
    game.scene().system<NavigationSystem>().bake();
    EXPECT_EQ(game.engine->lastContentError().rfind(
                  "scenes/GamePlay.json: NavSurface on 'Bad': triangles[2] is 7, outside the 3 vertices", 0),
              0u)
        << game.engine->lastContentError();
}

// Follows the two keys through a changing level: contentKey describes the scene as it is now,
// bakedKey the content the mesh was made from. They differ between a change and the bake that
// answers it.
TEST(NavBake, LevelChangesRebakeAndKnownContentComesFromMemory) {
    NavWorld nw;
    // 40 m centred on the origin reaches from z -20 to z 20, so a goal at z 50 lies 30 m past the
    // end. The second piece, centred at z 40, covers z 20 to 60 and joins it edge to edge.
    NavSurface* first = nw.track({10, 1, 40}, {0, 0, 0}, "First");
    NavAgent* a = nw.horse({0, 0, -15});
    ASSERT_TRUE(a->setDestination({0, 0, 15}));
    EXPECT_FALSE(a->setDestination({0, 0, 50})) << "no track there yet";
    uint64_t key1 = nw.nav().bakedKey();
    EXPECT_EQ(key1, nw.nav().contentKey());

    // The level generator lays a second piece of track: the next need bakes again.
    nw.track({10, 1, 40}, {0, 0, 40}, "Second");
    // Adding a surface only marks the mesh dirty. These two checks must come before the next
    // setDestination, which bakes and clears that state.
    EXPECT_TRUE(nw.nav().isDirty());
    EXPECT_NE(nw.nav().contentKey(), key1);
    ASSERT_TRUE(a->setDestination({0, 0, 50}));
    EXPECT_EQ(nw.nav().recastBakeCount(), 2);
    EXPECT_TRUE(a->isOnNavMesh()) << "agents are put back on the new mesh";
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 30.0));
    uint64_t key2 = nw.nav().bakedKey();

    // Off and on again: both states were baked before, so Recast does not run.
    first->setEnabled(false);
    // No agent asks for anything here; running a frame is enough for the pending change to be
    // taken up.
    nw.w.frames(1);
    EXPECT_NE(nw.nav().bakedKey(), key2);
    first->setEnabled(true);
    nw.w.frames(1);
    EXPECT_EQ(nw.nav().bakedKey(), key2);
    // Three different contents have been baked by now: First alone, both pieces, and Second alone.
    // Switching First on again returns to the second of these, which is taken from memory, so the
    // count stays at 3.
    EXPECT_EQ(nw.nav().recastBakeCount(), 3);
    EXPECT_TRUE(a->isOnNavMesh());

    // Track meshes replaced from code count as a change too.
    first->setTriangles({{-5, 0, -20}, {5, 0, -20}, {5, 0, 20}, {-5, 0, 20}}, {0, 1, 2, 0, 2, 3});
    // The new quad covers the same 10 by 40 m as the box did, yet setting it still marks the mesh
    // dirty.
    EXPECT_TRUE(nw.nav().isDirty());
}

TEST(NavBake, BakedBytesCarryOverToTheNextSceneThroughACache) {
    // Declared outside the block and before the later worlds, so it outlives every world that
    // holds a pointer to it.
    NavMeshCache cache;
    std::vector<uint8_t> bytes;
    int polygons = 0;
    {
        NavWorld nw;
        nw.nav().setCache(&cache);
        nw.track();
        nw.hurdle(0.0f);
        ASSERT_TRUE(nw.nav().bake());
        EXPECT_EQ(nw.nav().recastBakeCount(), 1);
        // Bytes and polygon count are kept outside the block as the reference for the worlds built
        // after this one is gone.
        bytes = nw.nav().bakeData();
        polygons = nw.nav().polygonCount();
        EXPECT_EQ(cache.size(), 1u);
    }
    ASSERT_FALSE(bytes.empty());

    // Replaying the level: the same content is found in the cache.
    NavWorld replay;
    // Set before anything asks for a path, so that the first need for a mesh already looks here.
    replay.nav().setCache(&cache);
    replay.track();
    NavObstacle* h = replay.hurdle(0.0f);
    NavAgent* a = replay.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    // The horse starts at z -20 and the hurdle is at z 0, so after the run it must still be on the
    // near side.
    replay.w.runSeconds(12.0);
    EXPECT_EQ(replay.nav().recastBakeCount(), 0);
    EXPECT_EQ(replay.nav().polygonCount(), polygons);
    EXPECT_EQ(replay.nav().bakeData(), bytes);
    EXPECT_LT(pos(a).z, -0.5f) << "the cached hurdle still blocks";
    // Opening the hurdle lets the horse through, so the cached data also holds the ground beneath
    // it.
    h->setEnabled(false);
    ASSERT_TRUE(replay.runUntil([&] { return a->hasArrived(); }, 15.0));

    // The same bytes handed over by hand; refused for a different level.
    NavWorld byHand;
    byHand.track();
    byHand.hurdle(0.0f);
    // Accepted because this world has the same track and hurdle as the one that produced the
    // bytes. The mesh then counts as up to date and no bake follows.
    EXPECT_TRUE(byHand.nav().loadData(bytes));
    EXPECT_FALSE(byHand.nav().isDirty());
    EXPECT_EQ(byHand.nav().polygonCount(), polygons);
    EXPECT_EQ(byHand.nav().recastBakeCount(), 0);

    NavWorld other;
    other.track({10, 1, 80});
    other.hurdle(0.0f);
    EXPECT_FALSE(other.nav().loadData(bytes));
    // Cut to half its length and offered to the world that already has a good mesh, so that the
    // refusal can be seen to leave that mesh alone.
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_FALSE(byHand.nav().loadData(damaged));
    EXPECT_TRUE(byHand.nav().isBaked()) << "a refused load leaves the mesh in place";
}

// An empty scene is a normal state, not a content error, unlike a scene whose surfaces give
// nothing walkable. The horse is present so that there is an agent wanting a mesh in each of the
// frames.
TEST(NavBake, NothingBakesWhileTheSceneHasNoSurface) {
    NavWorld nw;
    NavAgent* a = nw.horse({0, 0, 0});
    nw.w.frames(5);
    EXPECT_FALSE(nw.nav().isBaked());
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_EQ(nw.nav().recastBakeCount(), 0);
    EXPECT_EQ(nw.w.engine->contentErrors(), 0);
}

} // namespace
} // namespace hr::test
