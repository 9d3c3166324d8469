// Hurdles: a NavObstacle across the track holds the rivals back until it is disabled.
#include <gtest/gtest.h>

#include "navigation/NavWorld.h"

namespace hr::test {
namespace {

TEST(NavObstacle, HurdleBlocksTheTrackUntilDisabled) {
    NavWorld nw;
    nw.track();
    NavObstacle* hurdle = nw.hurdle(0.0f);
    NavAgent* a = nw.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    EXPECT_GT(nw.nav().blockedPolygonCount(), 0);

    // It walks up to the hurdle and waits there.
    nw.w.runSeconds(15.0);
    EXPECT_LT(pos(a).z, -0.5f);
    EXPECT_GT(pos(a).z, -3.0f) << "it should have walked up to the hurdle";
    EXPECT_FALSE(a->hasArrived());

    // The player breaks the hurdle: the path opens without a bake.
    hurdle->setEnabled(false);
    EXPECT_EQ(nw.nav().blockedPolygonCount(), 0);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));
    EXPECT_LT(flatDistance(pos(a), {0, 0, 20}), 0.1f);

    // Set up again, it blocks the way back.
    hurdle->setEnabled(true);
    a->setDestination({0, 0, -20});
    nw.w.runSeconds(15.0);
    EXPECT_GT(pos(a).z, 0.5f);
    EXPECT_EQ(nw.nav().recastBakeCount(), 1);
}

TEST(NavObstacle, ObstacleDisabledAtBakeTimeOnlyBlocksOnceEnabled) {
    NavWorld nw;
    nw.track();
    NavObstacle* hurdle = nw.hurdle(0.0f);
    hurdle->setEnabled(false);
    NavAgent* a = nw.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    EXPECT_EQ(nw.nav().blockedPolygonCount(), 0);
    nw.w.runSeconds(3.0); // about 10 m on, still short of the hurdle
    ASSERT_LT(pos(a).z, -3.0f);
    hurdle->setEnabled(true); // closed in front of it: its path is planned again
    nw.w.runSeconds(12.0);
    EXPECT_LT(pos(a).z, -0.5f);
}

TEST(NavObstacle, DeactivatingTheHurdleObjectOpensItToo) {
    NavWorld nw;
    nw.track();
    NavObstacle* hurdle = nw.hurdle(0.0f);
    NavAgent* a = nw.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    nw.w.runSeconds(8.0);
    hurdle->sceneObject().setActive(false);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));
}

TEST(NavObstacle, TwoHurdlesOpenIndependently) {
    NavWorld nw;
    nw.track();
    NavObstacle* first = nw.hurdle(-5.0f);
    NavObstacle* second = nw.hurdle(5.0f);
    NavAgent* a = nw.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    first->setEnabled(false);
    nw.w.runSeconds(12.0);
    EXPECT_GT(pos(a).z, -4.0f) << "through the first";
    EXPECT_LT(pos(a).z, 4.5f) << "held by the second";
    second->setEnabled(false);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));
}

TEST(NavObstacle, HurdleSpawnedAfterTheBakeIsBakedIn) {
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    nw.w.frames(2);
    ASSERT_EQ(nw.nav().recastBakeCount(), 1);

    auto data = std::make_shared<TemplateData>();
    data->resourcePath = "Test/Hurdle";
    data->file = "Test/Hurdle.json";
    data->root = Json::parse(R"({"name": "Hurdle", "components": [
        {"type": "NavObstacle", "size": [12, 2, 0.4], "center": [0, 1, 0]}]})");
    SceneObject* h = nw.scene().instantiate(Prefab(data), glm::vec3(0, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(h, nullptr);
    nw.w.runSeconds(15.0);
    EXPECT_EQ(nw.nav().recastBakeCount(), 2);
    EXPECT_LT(pos(a).z, -0.5f);
    h->getComponent<NavObstacle>()->setEnabled(false);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));
}

TEST(NavObstacle, RotatedHurdleBlocksAlongItsOwnAxes) {
    NavWorld nw;
    nw.track({20, 1, 60});
    // A long thin hurdle turned 90 degrees lies along the track and leaves both sides open;
    // not turned, the same hurdle would close the track.
    NavObstacle* h = nw.hurdle(0.0f, 8.0f);
    h->transform().setRotation(math::fromEuler({0, 90, 0}));
    NavAgent* a = nw.horse({0, 0, -20});
    ASSERT_TRUE(a->setDestination({0, 0, 20}));
    glm::vec3 p;
    EXPECT_FALSE(nw.nav().samplePosition({0, 0, 0}, p) && flatDistance(p, {0, 0, 0}) < 0.5f)
        << "the hurdle's middle is closed";
    EXPECT_TRUE(nw.nav().samplePosition({0, 0, 3.5f}, p) && flatDistance(p, {0, 0, 3.5f}) > 0.5f)
        << "along its length it is closed too";
    EXPECT_TRUE(nw.nav().samplePosition({5, 0, 0}, p) && flatDistance(p, {5, 0, 0}) < 0.1f)
        << "beside it is open";
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 20.0));
}

} // namespace
} // namespace hr::test
