// NavAgent on a small flat track: walking, arriving, projection, stopping, enabling, following
// the object, turning, determinism and agents spawned from templates after the bake.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "navigation/NavWorld.h"
#include "platform/SceneLoader.h"

namespace hr::test {
namespace {

struct ArrivalCase {
    const char* name;
    float stoppingDistance;
    bool autoBraking;
    bool repeatEveryFrame; // as a chasing rival does
};

class Arrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(Arrival, WalksToTheDestinationAndStopsThere) {
    const ArrivalCase& c = GetParam();
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -25});
    a->stoppingDistance = c.stoppingDistance;
    a->autoBraking = c.autoBraking;
    const glm::vec3 goal{0, 0, 25};
    ASSERT_TRUE(a->setDestination(goal));

    bool arrived = nw.runUntil(
        [&] {
            if (c.repeatEveryFrame) a->setDestination(goal);
            return a->hasArrived() && glm::length(a->velocity()) < 0.01f;
        },
        30.0);
    ASSERT_TRUE(arrived) << "still " << a->remainingDistance() << " m to go at speed "
                         << glm::length(a->velocity());

    float left = flatDistance(pos(a), goal);
    EXPECT_LE(left, c.stoppingDistance + 0.1f);
    // Braking stops it at the stopping distance; without, it coasts on a little (v^2 / 2a).
    if (c.stoppingDistance > 0.0f) {
        EXPECT_GE(left, c.stoppingDistance - (c.autoBraking ? 0.5f : 1.2f)) << "stopped too late";
    }
    EXPECT_GT(a->transform().forward().z, 0.99f) << "faces along its walk";

    // It stays put, even when the rival brain keeps giving the same target.
    glm::vec3 stopped = pos(a);
    for (int i = 0; i < 60; ++i) {
        if (c.repeatEveryFrame) a->setDestination(goal);
        nw.w.frames(1);
    }
    EXPECT_LT(glm::distance(pos(a), stopped), 0.01f);
    EXPECT_TRUE(a->hasArrived());
    EXPECT_FALSE(a->pathPending());
}

INSTANTIATE_TEST_SUITE_P(Cases, Arrival,
                         ::testing::Values(ArrivalCase{"AtThePoint", 0.0f, true, false},
                                           ArrivalCase{"ShortOfIt", 2.0f, true, false},
                                           ArrivalCase{"ShortOfItGivenEveryFrame", 2.0f, true, true},
                                           ArrivalCase{"WithoutBraking", 2.0f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavAgent, SameDestinationEveryFrameKeepsThePath) {
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -25});
    const glm::vec3 goal{2, 0, 25};
    for (int i = 0; i < 30; ++i) {
        a->setDestination(goal);
        nw.w.frames(1);
    }
    a->setDestination(goal);
    EXPECT_FALSE(a->pathPending()) << "giving the same point again must not plan the path again";
    EXPECT_GT(glm::length(a->velocity()), 1.0f);
}

TEST(NavAgent, DestinationIsProjectedOntoTheMeshAndReadBack) {
    NavWorld nw;
    // x in [-5, 5]; walkable to 1.5 m from the edge: the ledge cell and the agent radius in cells.
    nw.track();
    NavAgent* a = nw.horse({0, 0, -20});

    ASSERT_TRUE(a->setDestination({7.5f, 1.0f, 10.0f}));
    glm::vec3 d = a->destination();
    EXPECT_NEAR(d.x, 3.5f, 0.3f);
    EXPECT_NEAR(d.z, 10.0f, 0.3f);
    EXPECT_NEAR(d.y, 0.0f, 0.3f);
    glm::vec3 onMesh;
    ASSERT_TRUE(nw.nav().samplePosition({7.5f, 1.0f, 10.0f}, onMesh));
    EXPECT_EQ(onMesh, d);

    // Too far from any walkable point: refused, the previous destination stays.
    EXPECT_FALSE(a->setDestination({40.0f, 0.0f, 10.0f}));
    EXPECT_EQ(a->destination(), d);

    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 20.0));
    EXPECT_LT(flatDistance(pos(a), d), 0.1f);
}

TEST(NavAgent, DestinationInsideAnEnabledObstacleIsMovedOutOfIt) {
    NavWorld nw;
    nw.track();
    nw.hurdle(0.0f);
    NavAgent* a = nw.horse({0, 0, -20});
    ASSERT_TRUE(a->setDestination({0, 0, 0}));
    EXPECT_GT(std::fabs(a->destination().z), 0.6f)
        << "the hurdle's box widened by the agent radius is closed";
}

TEST(NavAgent, StoppingKeepsTheDestinationAndResumingWalksOn) {
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -25});
    const glm::vec3 goal{0, 0, 25};
    a->setDestination(goal);
    nw.w.runSeconds(2.0);
    glm::vec3 dest = a->destination();

    // Through the registry, as content calls it.
    ASSERT_TRUE(a->typeInfo()->invoke(*a, "SetStopped", ArgValue(true)));
    EXPECT_TRUE(a->isStopped());
    nw.w.runSeconds(1.5); // brakes at its acceleration
    glm::vec3 held = pos(a);
    nw.w.runSeconds(1.0);
    EXPECT_LT(glm::distance(pos(a), held), 0.01f);
    EXPECT_LT(glm::length(a->velocity()), 0.01f);
    EXPECT_EQ(a->destination(), dest);
    EXPECT_FALSE(a->hasArrived());

    a->setStopped(false);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 20.0));
    EXPECT_LT(flatDistance(pos(a), goal), 0.1f);
}

TEST(NavAgent, DisabledAgentDoesNothingAndResumesFromWhereTheObjectIs) {
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -25});
    const glm::vec3 goal{0, 0, 25};
    a->setDestination(goal);
    nw.w.runSeconds(2.0);
    ASSERT_EQ(nw.nav().agentCount(), 1);

    a->setEnabled(false);
    EXPECT_EQ(nw.nav().agentCount(), 0);
    EXPECT_EQ(nw.nav().crowdAgentCount(), 0);
    EXPECT_FALSE(a->isOnNavMesh());
    glm::vec3 held = pos(a);
    nw.w.runSeconds(1.0);
    EXPECT_EQ(pos(a), held) << "a disabled agent moves nothing";

    // Carried elsewhere while off (a jump), then switched on again: it goes on from there.
    glm::vec3 landing{1.0f, 0.0f, 5.0f};
    a->transform().setPosition(landing);
    a->setEnabled(true);
    EXPECT_EQ(nw.nav().agentCount(), 1);
    EXPECT_EQ(nw.nav().crowdAgentCount(), 1);
    nw.w.frames(1);
    EXPECT_LT(flatDistance(pos(a), landing), 0.2f);
    EXPECT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));
    EXPECT_LT(flatDistance(pos(a), goal), 0.1f);

    // Deactivating the object takes the agent off the same way.
    a->sceneObject().setActive(false);
    EXPECT_EQ(nw.nav().agentCount(), 0);
}

TEST(NavAgent, WithoutPositionUpdatesTheAgentFollowsTheObject) {
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -25});
    a->updatePosition = false;
    a->updateRotation = false;
    const glm::vec3 goal{0, 0, 25};
    a->setDestination(goal);
    glm::vec3 start = pos(a);
    nw.w.runSeconds(1.0);
    EXPECT_EQ(pos(a), start) << "the crowd must not move the object";
    EXPECT_GT(glm::length(a->velocity()), 1.0f) << "the agent still wants to walk";

    // A jump arc carries the object 10 m on, up to 2.5 m above the track.
    for (int i = 1; i <= 60; ++i) {
        float f = i / 60.0f;
        a->transform().setPosition({0.0f, 2.5f * 4.0f * f * (1.0f - f), -25.0f + 10.0f * f});
        nw.w.frames(1);
    }
    EXPECT_TRUE(a->isOnNavMesh());
    a->updatePosition = true; // the brain hands the horse back to the crowd
    a->updateRotation = true;
    nw.w.frames(1);
    EXPECT_LT(flatDistance(pos(a), {0, 0, -15}), 0.3f) << "resumes where it landed";
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));

    // Moved from outside while the crowd drives it (put back at its start): it goes on from there.
    a->setDestination({0, 0, -25});
    nw.w.frames(10);
    a->transform().setPosition({2, 0, 10});
    nw.w.frames(1);
    EXPECT_LT(flatDistance(pos(a), {2, 0, 10}), 0.3f);
}

TEST(NavAgent, HorsesStandOnTheTrackNotOnTheVoxels) {
    // Recast's mesh lies up to 0.4 m above a surface, depending on where the surface falls
    // between cell heights; the object, the destination and sampled points get the real height.
    for (float y : {0.0f, 0.1f, 0.37f, -3.33f}) {
        NavWorld nw;
        nw.track({10, 1, 60}, {0, y, 0});
        NavAgent* a = nw.horse({0, y + 1.0f, -20});
        ASSERT_TRUE(a->setDestination({0, y, 20}));
        EXPECT_NEAR(a->destination().y, y, 0.01f) << "surface at " << y;
        nw.w.runSeconds(2.0);
        EXPECT_NEAR(pos(a).y, y, 0.01f) << "surface at " << y;
        glm::vec3 p;
        ASSERT_TRUE(nw.nav().samplePosition({2, y + 2.0f, 0}, p));
        EXPECT_NEAR(p.y, y, 0.01f);
    }
    // Up a ramp rising 1 in 10, from 0 to 4 m.
    NavWorld nw;
    nw.scene().createObject("Ramp").addComponent<NavSurface>()->setTriangles(
        {{-5, 0, 0}, {5, 0, 0}, {5, 4, 40}, {-5, 4, 40}}, {0, 3, 1, 1, 3, 2});
    NavAgent* a = nw.horse({0, 0, 2});
    ASSERT_TRUE(a->setDestination({0, 4, 38}));
    for (int i = 0; i < 5; ++i) {
        nw.w.runSeconds(1.5);
        EXPECT_NEAR(pos(a).y, pos(a).z * 0.1f, 0.01f) << "at z " << pos(a).z;
    }
}

// The ground under a mesh point is looked up in small cells of the grid: a triangle must be
// found from every cell its bounds reach, right up to the cell edges (every 2 m here) and on both
// sides of the origin, where the cell numbers turn negative.
TEST(NavAgent, GroundIsFoundUpToEveryCellEdge) {
    NavWorld nw;
    // A tilted plane of 3 m squares, each cut in two, so that triangles straddle the cells.
    auto ground = [](float x, float z) { return 0.05f * x + 0.1f * z; };
    std::vector<glm::vec3> verts;
    std::vector<int> tris;
    const int n = 8;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float x = -12.0f + 3.0f * float(i), z = -12.0f + 3.0f * float(j);
            verts.push_back({x, ground(x, z), z});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            tris.insert(tris.end(), {a, c, b, b, c, d});
        }
    nw.scene().createObject("Plane").addComponent<NavSurface>()->setTriangles(verts, tris);
    ASSERT_TRUE(nw.nav().bake());
    int wrong = 0;
    std::string first;
    for (int i = -46; i <= 46; ++i)
        for (int k = -46; k <= 46; ++k)
            for (float dx : {-1e-4f, 0.0f, 1e-4f})
                for (float dz : {-1e-4f, 0.0f, 1e-4f}) {
                    float x = 0.25f * float(i) + dx, z = 0.25f * float(k) + dz;
                    // A mesh point lies a little above the ground.
                    float y = nw.nav().onGround({x, ground(x, z) + 0.3f, z}).y;
                    if (std::fabs(y - ground(x, z)) > 1e-3f && wrong++ == 0)
                        first = std::to_string(x) + ", " + std::to_string(z) + ": " + std::to_string(y);
                }
    EXPECT_EQ(wrong, 0) << "first at " << first;
}

TEST(NavAgent, WarpPutsAgentAndObjectOnTheMesh) {
    NavWorld nw;
    nw.track();
    NavAgent* a = nw.horse({0, 0, -25});
    ASSERT_TRUE(a->warp({6.0f, 0.5f, 0.0f}));
    EXPECT_NEAR(pos(a).x, 3.5f, 0.3f);
    EXPECT_NEAR(pos(a).z, 0.0f, 0.3f);
    EXPECT_FALSE(a->warp({0.0f, 0.0f, 80.0f}));
    EXPECT_NEAR(pos(a).x, 3.5f, 0.3f);
}

TEST(NavAgent, TurnsTowardItsVelocityAtItsAngularSpeed) {
    NavWorld nw;
    nw.track({40, 1, 40});
    NavAgent* a = nw.horse({-15, 0, 0});
    a->angularSpeed = 90.0f;
    a->setDestination({15, 0, 0}); // along +X: yaw 90 in our left-handed frame
    nw.w.frames(30);               // half a second turns at most 45 degrees
    float yaw = a->transform().eulerAngles().y;
    EXPECT_GT(yaw, 20.0f);
    EXPECT_LT(yaw, 45.5f);
    nw.w.runSeconds(2.0);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90.0f, 1.0f);
    EXPECT_GT(a->transform().forward().x, 0.99f);
}

TEST(NavAgent, RemainingDistanceFollowsThePathAroundAnObstacle) {
    NavWorld nw;
    nw.track({20, 1, 60});
    nw.hurdle(0.0f, 12.0f); // covers x in [-6, 6]: the way round is at the sides
    NavAgent* a = nw.horse({0, 0, -20});
    a->setDestination({0, 0, 20});
    ASSERT_TRUE(nw.runUntil([&] { return !a->pathPending(); }, 2.0));
    nw.w.frames(2);
    float straight = flatDistance(pos(a), a->destination());
    float along = a->remainingDistance();
    EXPECT_GT(along, straight + 0.5f) << "the path bends round the hurdle";
    EXPECT_LT(along, straight + 10.0f);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 30.0));
    EXPECT_LT(a->remainingDistance(), 0.1f);
}

TEST(NavAgent, LongTrackIsWalkedInLegsToTheEnd) {
    NavWorld nw;
    nw.track({20, 1, 800});
    NavObstacle* hurdle = nw.hurdle(100.0f, 24.0f);
    NavAgent* a = nw.horse({0, 0, -390}, 12.0f);
    a->acceleration = 20.0f;
    const glm::vec3 goal{3, 0, 390};
    ASSERT_TRUE(a->setDestination(goal));
    hurdle->setEnabled(false);
    nw.w.frames(1);
    EXPECT_NEAR(a->remainingDistance(), 780.0f, 5.0f) << "the whole way, not only the crowd's leg";

    nw.w.runSeconds(20.0); // 240 m on: the legs carry it at full speed
    EXPECT_GT(pos(a).z, -160.0f);
    EXPECT_NEAR(glm::length(a->velocity()), 12.0f, 0.5f);
    EXPECT_NEAR(a->remainingDistance(), flatDistance(pos(a), goal), 2.0f);

    // Closed ahead, far beyond the crowd's current leg: the new route stops at the hurdle.
    hurdle->setEnabled(true);
    nw.w.runSeconds(40.0);
    EXPECT_LT(pos(a).z, 99.5f);
    EXPECT_GT(pos(a).z, 95.0f);
    hurdle->setEnabled(false);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 40.0));
    EXPECT_LT(flatDistance(pos(a), goal), 0.1f);
}

// Positions of every agent after every frame, as raw bytes.
std::vector<float> raceTrace() {
    NavWorld nw;
    nw.track({20, 1, 60});
    std::vector<NavAgent*> agents;
    // Six horses from both ends meeting in the middle: avoidance has work to do.
    for (int i = 0; i < 3; ++i) {
        agents.push_back(nw.horse({-4.0f + 4.0f * i, 0, -25}, 5.0f));
        agents.push_back(nw.horse({4.0f - 4.0f * i, 0, 25}, 5.0f));
    }
    for (size_t i = 0; i < agents.size(); ++i) {
        const size_t pair = i / 2;
        agents[i]->setDestination(i % 2 == 0 ? glm::vec3(4.0f - 4.0f * pair, 0, 25)
                                             : glm::vec3(-4.0f + 4.0f * pair, 0, -25));
    }
    std::vector<float> trace;
    for (int f = 0; f < 900; ++f) {
        nw.w.frames(1);
        for (NavAgent* a : agents) {
            glm::vec3 p = pos(a);
            glm::vec3 e = a->transform().eulerAngles();
            trace.insert(trace.end(), {p.x, p.y, p.z, e.y});
        }
    }
    return trace;
}

TEST(NavAgent, SameSceneGivesTheSamePositionsByteForByte) {
    std::vector<float> a = raceTrace();
    std::vector<float> b = raceTrace();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // The horses did cross the track.
    size_t last = a.size() - 24;
    EXPECT_GT(a[last + 2], 20.0f);
    EXPECT_LT(a[last + 4 + 2], -20.0f);
}

TEST(NavAgent, AgentFromTemplateInstantiatedAfterTheBakeWalks) {
    NavWorld nw;
    nw.track();
    nw.w.frames(2);
    ASSERT_TRUE(nw.nav().isBaked());

    auto data = std::make_shared<TemplateData>();
    data->resourcePath = "Test/Rival";
    data->file = "Test/Rival.json";
    data->root = Json::parse(R"({"name": "Rival", "components": [
        {"type": "NavAgent", "speed": 6, "acceleration": 12, "stoppingDistance": 1.5, "radius": 0.5}]})");
    SceneObject* rival = nw.scene().instantiate(Prefab(data), glm::vec3(-2, 0, -25), glm::quat(1, 0, 0, 0));
    ASSERT_NE(rival, nullptr);
    auto* a = rival->getComponent<NavAgent>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->speed, 6.0f);
    EXPECT_EQ(a->stoppingDistance, 1.5f);
    ASSERT_TRUE(a->setDestination({-2, 0, 20}));
    nw.w.runSeconds(1.0);
    EXPECT_GT(glm::length(a->velocity()), 4.0f);
    EXPECT_LE(glm::length(a->velocity()), 6.01f);
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 15.0));
    EXPECT_LE(flatDistance(pos(a), {-2, 0, 20}), 1.6f);
    EXPECT_EQ(nw.nav().recastBakeCount(), 1) << "an agent joining needs no bake";
}

TEST(NavAgent, AgentEnabledBeforeTheTrackExistsJoinsAtTheBake) {
    NavWorld nw;
    NavAgent* a = nw.horse({0, 0, -25});
    EXPECT_FALSE(a->setDestination({0, 0, 25})) << "no mesh yet";
    EXPECT_FALSE(a->isOnNavMesh());
    nw.track(); // the level assembles after the horse
    nw.w.frames(1);
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(a->destination().z, 25.0f, 0.3f) << "the early request is projected at the bake";
    ASSERT_TRUE(nw.runUntil([&] { return a->hasArrived(); }, 30.0));
}

// An agent holds its scene's system instead of looking it up per call: it must be its own
// scene's, with two engines side by side and across a scene switch.
TEST(NavAgent, EveryAgentWalksWithItsOwnScenesSystem) {
    NavWorld one, two;
    one.track();
    two.track({10, 1, 60}, {100, 0, 0}); // where the first mesh has nothing
    NavAgent* a = one.horse({0, 0, -25});
    NavAgent* b = two.horse({100, 0, -25});
    ASSERT_TRUE(a->setDestination({0, 0, 25}));
    ASSERT_TRUE(b->setDestination({100, 0, 25}));
    EXPECT_EQ(one.nav().agentCount(), 1);
    EXPECT_EQ(two.nav().agentCount(), 1);
    ASSERT_TRUE(one.runUntil(
        [&] {
            two.w.frames(1);
            return a->hasArrived() && b->hasArrived();
        },
        30.0));
    EXPECT_NEAR(pos(b).z, 25.0f, 0.1f);

    Ref<NavigationSystem> oldSystem(&two.nav());
    Ref<NavAgent> oldAgent(b);
    two.w.engine->newScene("Next");
    EXPECT_FALSE(oldSystem) << "the system goes with its scene";
    EXPECT_FALSE(oldAgent);
    two.track({10, 1, 60}, {100, 0, 0});
    NavAgent* next = two.horse({100, 0, 25});
    ASSERT_TRUE(next->setDestination({100, 0, -25}));
    EXPECT_EQ(two.nav().agentCount(), 1);
    EXPECT_EQ(one.nav().agentCount(), 1);
    ASSERT_TRUE(two.runUntil([&] { return next->hasArrived(); }, 30.0));
    EXPECT_NEAR(pos(next).z, -25.0f, 0.1f);
}

TEST(NavAgent, CrowdGrowsPastItsFirstCapacity) {
    NavWorld nw;
    nw.track({40, 1, 60});
    std::vector<NavAgent*> agents;
    agents.reserve(70);
    for (int i = 0; i < 70; ++i) {
        const int row = i / 10;
        agents.push_back(nw.horse({-15.0f + 3.0f * (i % 10), 0, -25.0f + 2.5f * row}));
    }
    for (int i = 0; i < 70; ++i)
        agents[i]->setDestination({-15.0f + 3.0f * (i % 10), 0, 25.0f});
    std::vector<glm::vec3> start;
    start.reserve(agents.size());
    for (auto* a : agents)
        start.push_back(pos(a));
    nw.w.runSeconds(2.0);
    EXPECT_EQ(nw.nav().agentCount(), 70);
    int moving = 0;
    for (int i = 0; i < 70; ++i)
        if (agents[i]->isOnNavMesh() && pos(agents[i]).z > start[i].z + 2.0f) ++moving;
    EXPECT_EQ(moving, 70);
}

} // namespace
} // namespace hr::test
