// The centreline queries the autopilot and the race report make on a level's track.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>

#include "levelgen/Track.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "race/TrackPath.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// Ten metres up +Z, then ten metres along +X.
const std::vector<glm::vec3> kElbow = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};

void expectNear(glm::vec3 a, glm::vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(TrackPathQueries, DistanceAlongProjectsOntoTheNearestLeg) {
    struct Case {
        glm::vec3 p;
        float along;
    } cases[] = {
        {{0, 0, 5}, 5},      {{1.5f, 0, 5}, 5}, // beside the first leg
        {{0, 3, 5}, 5},                         // height does not count (a jumping horse)
        {{5, 0, 11}, 15},    {{5, 0, 8}, 15},   // either side of the second leg
        {{-2, 0, -4}, -4},                      // behind the start line: negative
        {{14, 0, 9}, 24},                       // past the end it keeps counting
        {{3, 0, 12.5f}, 13},                    // nearer the second leg than the first
    };
    for (auto& c : cases)
        EXPECT_NEAR(TrackPath::distanceAlong(kElbow, c.p), c.along, 1e-4f) << c.p.x << "," << c.p.z;
}

TEST(TrackPathQueries, PointAndDirectionAtDistance) {
    expectNear(TrackPath::pointAt(kElbow, 5), {0, 0, 5});
    expectNear(TrackPath::pointAt(kElbow, 15), {5, 0, 10});
    expectNear(TrackPath::pointAt(kElbow, -2), {0, 0, -2});
    expectNear(TrackPath::pointAt(kElbow, 26), {16, 0, 10});
    expectNear(TrackPath::directionAt(kElbow, 2), {0, 0, 1});
    expectNear(TrackPath::directionAt(kElbow, 18), {1, 0, 0});
    // Through the corner the direction turns smoothly: halfway at the corner itself.
    expectNear(TrackPath::directionAt(kElbow, 10), glm::normalize(glm::vec3(1, 0, 1)));
    glm::vec3 before = TrackPath::directionAt(kElbow, 9.0f), after = TrackPath::directionAt(kElbow, 11.0f);
    EXPECT_GT(before.x, 0.0f);
    EXPECT_GT(before.z, after.z);
    for (float d : {0.0f, 3.5f, 9.99f, 10.0f, 17.25f})
        EXPECT_NEAR(TrackPath::distanceAlong(kElbow, TrackPath::pointAt(kElbow, d)), d, 1e-4f);

    // A staircase of ten 10 m legs, alternately +Z and +X, with a repeated point in it: the leg
    // holding a distance is found on every leg, at the joints and beyond both ends.
    std::vector<glm::vec3> stairs = {{0, 0, 0}};
    for (int k = 0; k < 10; ++k) {
        glm::vec3 p = stairs.back() + (k % 2 == 0 ? glm::vec3(0, 0, 10) : glm::vec3(10, 0, 0));
        stairs.push_back(p);
        if (k == 4) stairs.push_back(p);
    }
    struct Case {
        float d;
        glm::vec3 at;
    } cases[] = {
        {-3, {0, 0, -3}},   {0, {0, 0, 0}},    {4, {0, 0, 4}},          {10, {0, 0, 10}},
        {13, {3, 0, 10}},   {20, {10, 0, 10}}, {47.5f, {20, 0, 27.5f}}, {50, {20, 0, 30}},
        {52, {22, 0, 30}},  {55, {25, 0, 30}}, {99.5f, {49.5f, 0, 50}}, {100, {50, 0, 50}},
        {104, {54, 0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        expectNear(TrackPath::pointAt(stairs, c.d), c.at);
    }
}

TEST(TrackPathQueries, DegeneratePathsGiveNeutralAnswers) {
    std::vector<glm::vec3> none, one = {{3, 0, 4}}, repeated = {{1, 0, 1}, {1, 0, 1}};
    for (auto* pts : {&none, &one, &repeated}) {
        EXPECT_EQ(TrackPath::distanceAlong(*pts, {7, 0, 7}), 0.0f);
        expectNear(TrackPath::directionAt(*pts, 5), {0, 0, 1});
    }
    expectNear(TrackPath::pointAt(one, 12), {3, 0, 4});
}

TEST(TrackPathQueries, WorldQueriesFollowTheRootTransform) {
    test::TestWorld w;
    SceneObject& root = w.scene().createObject("Level");
    root.transform().setPosition({100, 0, 50});
    root.transform().setEulerAngles({0, 90, 0}); // the path's +Z now runs along world +X
    auto* path = root.addComponent<TrackPath>();
    path->points = kElbow;
    EXPECT_NEAR(path->distanceAlong({105, 0, 50}), 5, 1e-3f);
    expectNear(path->pointAt(5), {105, 0, 50}, 1e-3f);
    expectNear(path->directionAt(2), {1, 0, 0}, 1e-4f);
    expectNear(path->directionAt(18), {0, 0, -1}, 1e-4f);
    // Right of a horse heading along world +X is world -Z.
    expectNear(path->pointAt(5, 2), {105, 0, 48}, 1e-3f);
    EXPECT_NEAR(path->sideOf({105, 3, 48}, 5), 2, 1e-3f);
    EXPECT_NEAR(path->sideOf({105, 0, 53}, 5), -3, 1e-3f);
    EXPECT_NEAR(path->length(), 20, 1e-4f);
    // Moved after it was asked: the answers move with it.
    root.transform().setPosition({0, 0, 0});
    EXPECT_NEAR(path->distanceAlong({5, 0, 0}), 5, 1e-3f);
    size_t segment = TrackPath::kNoSegment;
    EXPECT_NEAR(path->distanceAlong({3, 0, 0}, segment), 3, 1e-3f);
}

// Under a turned and moved root, and under one at the origin (every level's), a world query gives exactly
// what the bare points give for the point taken through the root's inverse matrix: the same bits, as the race
// report depends on them. The root moves from one to the next, so an answer kept for the last place would
// show.
TEST(TrackPathQueries, WorldQueriesMatchTheBarePointsBitForBit) {
    test::TestWorld w;
    SceneObject& root = w.scene().createObject("Level");
    auto* path = root.addComponent<TrackPath>();
    path->points = {{0, 0, 0}, {0.3f, 0.1f, 7.9f}, {4.1f, 0.4f, 15.2f}, {11.7f, 0.2f, 19.3f}};
    struct Place {
        glm::vec3 position, euler;
    } places[] = {{{0, 0, 0}, {0, 0, 0}},
                  {{31.7f, -2.3f, 12.9f}, {0, 37.3f, 0}},
                  {{0, 0, 0}, {0, 0, 0}},
                  {{0.5f, 0, 0}, {0, 0, 0}}};
    const glm::vec3 fixed[] = {
        {-0.0f, 0, -0.0f}, {0, -0.0f, 0}, {-0.0f, 1, 5}, {2, 0, -0.0f}, {0.3f, 0.1f, 7.9f}};
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    Random rng(5);
    for (const Place& at : places) {
        root.transform().setPosition(at.position);
        root.transform().setEulerAngles(at.euler);
        std::vector<glm::vec3> asked(std::begin(fixed), std::end(fixed));
        for (int i = 0; i < 200; ++i)
            asked.push_back({rng.range(-10.0f, 60.0f), rng.range(-1.0f, 3.0f), rng.range(-10.0f, 60.0f)});
        for (glm::vec3 p : asked) {
            glm::vec3 local(root.transform().worldToLocal() * glm::vec4(p, 1.0f));
            ASSERT_EQ(bits(path->distanceAlong(p)), bits(TrackPath::distanceAlong(path->points, local)))
                << p.x << "," << p.y << "," << p.z << " under a root at " << at.position.x;
        }
    }
}

// The queries keep the segments they made; a path given other points must not answer from the
// old ones, whether the new list is longer or the same list was edited and announced.
TEST(TrackPathQueries, ChangedPointsAreNotAnsweredFromTheOldSegments) {
    test::TestWorld w;
    auto* path = w.scene().createObject("Level").addComponent<TrackPath>();
    path->points = kElbow;
    EXPECT_NEAR(path->length(), 20, 1e-4f);

    path->points.push_back({10, 0, 30}); // a third leg, 20 m
    EXPECT_NEAR(path->length(), 40, 1e-4f);
    EXPECT_NEAR(path->distanceAlong({12, 0, 25}), 35, 1e-4f);

    path->points[3] = {10, 0, 15}; // the third leg shortened in place
    path->pointsChanged();
    EXPECT_NEAR(path->length(), 25, 1e-4f);
    expectNear(path->pointAt(25), {10, 0, 15});
}

// A reading hands back its answer only for the very question it holds: the same point asked with
// the same remembered segment of the same, unmoved path. After any change it searches again and
// gives what a query without it gives.
TEST(TrackPathQueries, AReadingAnswersOnlyTheQuestionItHolds) {
    struct Case {
        const char* name;
        glm::vec3 point; // asked after the change (first asked at {0, 0, 4})
        std::function<void(TrackPath& path, TrackPath& other, TrackPath*& asked)> change;
    } cases[] = {
        {"nothing changed", {0, 0, 4}, [](TrackPath&, TrackPath&, TrackPath*&) {}},
        {"the horse moved on", {0.5f, 0, 4.25f}, [](TrackPath&, TrackPath&, TrackPath*&) {}},
        {"the root moved",
         {0, 0, 4},
         [](TrackPath& p, TrackPath&, TrackPath*&) {
             p.transform().setPosition({0, 0, -3});
         }},
        {"the points were edited",
         {0, 0, 4},
         [](TrackPath& p, TrackPath&, TrackPath*&) {
             p.points[0] = {0, 0, -6};
             p.pointsChanged();
         }},
        {"another track asked",
         {0, 0, 4},
         [](TrackPath&, TrackPath& other, TrackPath*& asked) { asked = &other; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld w;
        auto* path = w.scene().createObject("Level").addComponent<TrackPath>();
        path->points = kElbow;
        auto* other = w.scene().createObject("Other").addComponent<TrackPath>();
        other->points = {{0, 0, -20}, {0, 0, 20}};
        // Two askers about one horse, each with its own remembered segment: the first leg.
        TrackPath::Reading reading;
        size_t first = 0, second = 0;
        EXPECT_NEAR(path->distanceAlong({0, 0, 4}, first, reading), 4, 1e-4f);
        TrackPath* asked = path;
        c.change(*path, *other, asked);
        size_t plainSegment = 0;
        float plain = asked->distanceAlong(c.point, plainSegment);
        EXPECT_EQ(asked->distanceAlong(c.point, second, reading), plain);
        EXPECT_EQ(second, plainSegment);
    }
}

// The level generator measures with its own polyline; both must agree on a real track, or the
// hurdle and finish distances it writes would not be where the game looks for them.
TEST(TrackPathQueries, AgreesWithTheGeneratorsMeasureOnACurvyLevel) {
    test::TestWorld w;
    SceneObject* level = w.scene().instantiate(w.engine->resources().loadTemplate("Levels/Level20"));
    ASSERT_NE(level, nullptr);
    auto* path = level->getComponent<TrackPath>();
    ASSERT_NE(path, nullptr);
    std::vector<glm::dvec3> pts;
    for (auto& p : path->points)
        pts.push_back(glm::dvec3(p));
    levelgen::Polyline line(pts);
    Random rng(7);
    for (int i = 0; i < 200; ++i) {
        float d = rng.range(0.0f, path->length());
        float side = rng.range(-path->width / 2, path->width / 2);
        glm::vec3 p = path->pointAt(d) + glm::cross(path->directionAt(d), glm::vec3(0, 1, 0)) * side;
        EXPECT_NEAR(path->distanceAlong(p), line.project(glm::dvec3(p)).s, 0.01) << "at " << d;
    }
}

// The race report asks with each horse's remembered segment; that must never change the answer,
// whether the horse moves on a little, is carried back to the start, or stands off the track. On
// every level, as the window it searches is small and each level bends its own way.
TEST(TrackPathQueries, ARememberedSegmentGivesTheWholeSearchsAnswer) {
    test::TestWorld w;
    for (int level = 1; level <= 20; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        SceneObject* root =
            w.scene().instantiate(w.engine->resources().loadTemplate("Levels/Level" + std::to_string(level)));
        ASSERT_NE(root, nullptr);
        auto* path = root->getComponent<TrackPath>();
        ASSERT_NE(path, nullptr);
        glm::vec3 up(0, 1, 0);
        auto beside = [&](float d, float side) {
            return path->pointAt(d) + glm::cross(path->directionAt(d), up) * side;
        };
        size_t segment = TrackPath::kNoSegment;
        Random rng(11);
        float side = 0.0f;
        for (float d = -10.0f; d < path->length() + 30.0f; d += 0.7f) {
            side = std::clamp(side + rng.range(-0.5f, 0.5f), -path->width / 2, path->width / 2);
            glm::vec3 p = beside(d, side);
            ASSERT_EQ(path->distanceAlong(p, segment), path->distanceAlong(p)) << "at " << d;
        }
        // Leaps a few segments on and back, carried back to the start, then far out beside the
        // track, then on again.
        for (glm::vec3 p :
             {beside(100.0f, 0.0f), beside(118.0f, 1.0f), beside(104.0f, 0.0f), beside(0.0f, 2.5f),
              beside(400.0f, 60.0f), beside(401.0f, 3.0f), beside(0.5f, 0.0f)})
            EXPECT_EQ(path->distanceAlong(p, segment), path->distanceAlong(p));
    }
}

} // namespace
} // namespace hr
