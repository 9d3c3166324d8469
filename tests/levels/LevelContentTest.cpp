// Every generated level and scenery template, loaded through the real loader into a scene: what
// the race finds on the track by tag and by name is there, shaped the way the race needs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/Layers.h"
#include "platform/NavAgent.h"
#include "platform/NavMesh.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "platform/Renderer.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "race/TrackPath.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// The loose pieces of a hurdle carry the tag "hurdle" as well, so a tag alone does not tell a
// whole hurdle from a piece; the hurdle test also asks for a capsule collider.
const char* const kHurdleTags[] = {"singlehurdle", "doublehurdle", "hurdleinstantiate", "hurdle"};

bool isHurdleTag(const std::string& t) {
    for (auto* h : kHurdleTags)
        if (t == h) return true;
    return false;
}

// Depth first, each object before its children and siblings in order. LoadedLevel::waterJumps and
// the hurdle test depend on this order.
void collect(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (Transform* c : o.transform().children())
        collect(c->sceneObject(), out);
}

// World-space top of a box collider on an unrotated-in-pitch object.
float boxTop(const BoxCollider& b) {
    // Takes the middle of the upper face through the transform, so position and scale count. An
    // unscaled box at height 0 with centre y 1 and size y 2 has its top at 2.
    const Transform& t = b.transform();
    return t.transformPoint(b.center() + glm::vec3(0, b.size().y / 2, 0)).y;
}

// Does the box (any rotation about Y, any scale) hold the ground point p, seen from above?
bool boxHolds(const BoxCollider& b, glm::vec3 p) {
    // Moving p into the box's own space removes rotation and scale, leaving a plain comparison
    // with the half sizes. Height is ignored, and the small tolerance keeps a point on the seam
    // between two boards from falling through.
    glm::vec3 l = b.transform().inverseTransformPoint(p) - b.center();
    return std::fabs(l.x) <= b.size().x / 2 + 1e-4f && std::fabs(l.z) <= b.size().z / 2 + 1e-4f;
}

// Sideways offset of p from the centreline, positive to the right.
float lateral(const TrackPath& path, glm::vec3 p) {
    // For a track heading along +z, dir is (0, 0, 1) and right is (1, 0, 0), so a point at x = 2.5
    // gives 2.5 and one at x = -2.5 gives -2.5.
    float d = path.distanceAlong(p);
    glm::vec3 dir = path.directionAt(d);
    glm::vec3 right(dir.z, 0, -dir.x);
    return glm::dot(p - path.pointAt(d), right);
}

// Sums half the cross product's length for each index triple. Overlapping triangles count twice,
// and an incomplete triple at the end is left out.
float area(const std::vector<glm::vec3>& v, const std::vector<int>& t) {
    float a = 0.0f;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        a += 0.5f * glm::length(glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]));
    return a;
}

// A level loaded into its own world. The pointers refer to objects in that world's scene, so they
// must not be used after this struct is gone. If loading or instantiating fails, root stays null
// and the list empty, which is why the tests assert root first.
struct LoadedLevel {
    test::TestWorld world;
    SceneObject* root = nullptr;
    TrackPath* path = nullptr;
    std::vector<SceneObject*> objects;

    explicit LoadedLevel(int number) {
        Prefab prefab;
        try {
            prefab = world.engine->resources().loadTemplate("Levels/Level" + std::to_string(number));
        } catch (const LoadError& e) {
            // The fatal gtest assertions return from the function and cannot be used in a
            // constructor, so the failure is recorded here and the null root stops the test.
            ADD_FAILURE() << e.what();
            return;
        }
        root = world.scene().instantiate(prefab);
        if (!root) return;
        world.frames(2); // a physics step builds every collider shape
        path = root->getComponent<TrackPath>();
        // A snapshot of the level at this moment: objects created later, such as the rival in the
        // route test, are not in the list.
        collect(*root, objects);
    }
    // Compares the whole tag and keeps the order of collect.
    std::vector<SceneObject*> tagged(const std::string& tag) const {
        std::vector<SceneObject*> out;
        for (auto* o : objects)
            if (o->tag() == tag) out.push_back(o);
        return out;
    }
    // Along the track, from the near bank to the far bank of each water jump.
    std::vector<std::pair<float, float>> waterJumps() const {
        // A jump is a "NearBank" directly followed by a "FarBank" in the collected order. A child
        // under the near bank, or an object placed between the two, would hide the jump from the
        // tests that use this list.
        std::vector<std::pair<float, float>> out;
        // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an
        // empty list.
        for (size_t i = 0; i + 1 < objects.size(); ++i)
            if (objects[i]->name() == "NearBank" && objects[i + 1]->name() == "FarBank")
                out.push_back({path->distanceAlong(objects[i]->transform().position()),
                               path->distanceAlong(objects[i + 1]->transform().position())});
        return out;
    }
    std::vector<SceneObject*> named(const std::string& name) const {
        std::vector<SceneObject*> out;
        for (auto* o : objects)
            if (o->name() == name) out.push_back(o);
        return out;
    }
};

class LevelContent : public ::testing::TestWithParam<int> {};

TEST_P(LevelContent, LoadsWithoutErrorAndCarriesItsTrackPath) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    // A load that returns a root is not enough: the engine must not have counted a content error
    // either.
    EXPECT_EQ(l.world.engine->contentErrors(), 0);
    EXPECT_EQ(l.root->name(), "Level" + std::to_string(GetParam()));
    EXPECT_EQ(glm::length(l.root->transform().position()), 0.0f);
    ASSERT_NE(l.path, nullptr);
    EXPECT_GE(l.path->width, 14.0f);
    EXPECT_LE(l.path->width, 20.0f);
    ASSERT_GE(l.path->points.size(), 2u);
    EXPECT_EQ(glm::length(l.path->points.front()), 0.0f); // the start line is the spawn point
    for (size_t i = 1; i < l.path->points.size(); ++i) {
        // The lower bound rules out repeated points, which would leave a segment without a
        // direction; the upper one keeps curves from being cut into long chords.
        float step = glm::length(l.path->points[i] - l.path->points[i - 1]);
        EXPECT_GT(step, 0.1f);
        EXPECT_LE(step, 6.0f);
    }
    // The path has to run on past the finish, because the rivals' target lies 15 to 25 m beyond
    // it.
    EXPECT_GT(l.path->length(), l.path->finishDistance);
}

TEST_P(LevelContent, TrackIsTheOnlyGroundAndWindsUpward) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    int ground = Layers::nameToLayer("Ground");
    std::vector<SceneObject*> grounds;
    for (auto* o : l.objects)
        if (o->layer() == ground) grounds.push_back(o);
    // Exactly one object may be on the Ground layer, the root included; the checks below all refer
    // to this one.
    ASSERT_EQ(grounds.size(), 1u);
    SceneObject& track = *grounds[0];
    auto* mesh = track.getComponent<MeshCollider>();
    auto* nav = track.getComponent<NavSurface>();
    auto* look = track.getComponent<Renderer>();
    ASSERT_TRUE(mesh && nav && look);
    EXPECT_FALSE(mesh->isTrigger());
    // An empty mesh would pass the winding and width loops below without a single check.
    ASSERT_FALSE(mesh->triangles.empty());
    // The rivals walk the same track, except where a water jump cuts it in two areas.
    auto gaps = l.waterJumps();
    if (gaps.empty()) {
        // Only the index lists are compared here, not the vertices.
        EXPECT_EQ(nav->triangles, mesh->triangles);
    } else {
        for (size_t i = 0; i + 2 < nav->triangles.size(); i += 3) {
            // A triangle is judged by its centroid, so its corners may lie right on the edge of
            // the cut.
            glm::vec3 c = (nav->vertices[nav->triangles[i]] + nav->vertices[nav->triangles[i + 1]] +
                           nav->vertices[nav->triangles[i + 2]]) /
                          3.0f;
            float d = l.path->distanceAlong(c);
            for (auto [near, far] : gaps)
                // (a centroid measured along a curve may pass the cut by a few centimetres)
                EXPECT_FALSE(d > near + 0.5f && d < far - 0.5f)
                    << "a walkable triangle over the water at " << d << " m";
        }
        // ... and all the rest of the track is walkable.
        float water = 0.0f;
        // The cut is taken as 0.4 m shorter than the distance between the banks. With banks 4.4 m
        // apart on a track 16 m wide, 4.0 * 16 = 64 square metres must be missing from the
        // walkable mesh, give or take 1% of the track's area.
        for (auto [near, far] : gaps)
            water += (far - near - 0.4f) * l.path->width;
        EXPECT_NEAR(area(nav->vertices, nav->triangles), area(mesh->vertices, mesh->triangles) - water,
                    0.01f * area(mesh->vertices, mesh->triangles));
    }
    EXPECT_EQ(look->triangles, mesh->triangles);
    EXPECT_EQ(look->uvs.size(), look->vertices.size());
    ASSERT_TRUE(look->material);
    // Modest: about one section every 5 m.
    EXPECT_LE(mesh->triangles.size() / 3, static_cast<size_t>(2 * (l.path->length() + 60) / 4));
    // Left-handed, clockwise seen from above: cross(b - a, c - a) points up.
    for (size_t i = 0; i < mesh->triangles.size(); i += 3) {
        glm::vec3 a = mesh->vertices[mesh->triangles[i]], b = mesh->vertices[mesh->triangles[i + 1]],
                  c = mesh->vertices[mesh->triangles[i + 2]];
        // With a at the origin, b one metre along z and c one metre along x, the cross product is
        // (0, 1, 0). The strict comparison also refuses a triangle without area, whose cross
        // product is zero.
        ASSERT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << i / 3;
    }
    // Left and right edge in pairs, the full width apart, all along.
    ASSERT_EQ(mesh->vertices.size() % 2, 0u);
    // Vertices 2k and 2k + 1 are the two edges of section k, hence the step of 2 here and the i /
    // 2 in the message.
    for (size_t i = 0; i < mesh->vertices.size(); i += 2)
        ASSERT_NEAR(glm::length(mesh->vertices[i + 1] - mesh->vertices[i]), l.path->width, 0.01f)
            << "section " << i / 2;
}

TEST_P(LevelContent, FencesCloseBothEdgesWithoutGaps) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    // A fence board is a solid box on layer 0 whose name starts with "Rail". A board with another
    // name or layer is not collected and shows up below as a gap.
    std::vector<BoxCollider*> boards;
    for (auto* o : l.objects)
        if (o->layer() == 0)
            if (auto* b = o->getComponent<BoxCollider>();
                b && !b->isTrigger() && o->name().rfind("Rail", 0) == 0) {
                boards.push_back(b);
                // A held jump lifts the horse's feet some 5.5 m; its capsule is 2 m tall.
                EXPECT_GE(boxTop(*b), 7.5f) << o->name() << ": a jump must not clear the fence";
                EXPECT_NE(o->getComponent<Renderer>(), nullptr) << o->name();
            }
    ASSERT_FALSE(boards.empty());
    const TrackPath& p = *l.path;
    // The line along which the boards are probed, 0.15 m outside the track's edge: 8.15 m from the
    // centreline on a track 16 m wide.
    float off = p.width / 2 + 0.15f;
    // One board holding the point is enough, so boards may overlap at the joints.
    auto covered = [&](glm::vec3 q) {
        for (auto* b : boards)
            if (boxHolds(*b, q)) return true;
        return false;
    };
    // Every metre of both fence lines, from behind the start to the end of the run-out.
    for (float d = -11.9f; d < p.length() - 0.1f; d += 1.0f) {
        // Both sides are probed from the same centreline point, at right angles to the track
        // there. The samples are 1 m apart.
        glm::vec3 c = p.pointAt(d), dir = p.directionAt(d), right(dir.z, 0, -dir.x);
        ASSERT_TRUE(covered(c + right * off)) << "right fence gap at " << d << " m";
        ASSERT_TRUE(covered(c - right * off)) << "left fence gap at " << d << " m";
    }
    // And across both ends.
    for (float x = -off; x <= off; x += 1.0f) {
        // The direction is taken at the very end of the track and x then walks across it. At 16 m
        // width x goes from -8.15 to 7.85 in steps of 1 m.
        glm::vec3 dir0 = p.directionAt(-12), right0(dir0.z, 0, -dir0.x);
        EXPECT_TRUE(covered(p.pointAt(-12.05f) + right0 * x)) << "open behind the start at " << x;
        glm::vec3 dir1 = p.directionAt(p.length()), right1(dir1.z, 0, -dir1.x);
        EXPECT_TRUE(covered(p.pointAt(p.length() + 0.05f) + right1 * x)) << "open at the end at " << x;
    }
}

TEST_P(LevelContent, StartGatesAreVisualDoorsWithDisabledAnimators) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    auto doors = l.tagged("Door");
    ASSERT_GE(doors.size(), 1u);
    for (auto* d : doors) {
        auto* anim = d->getComponent<Animator>();
        ASSERT_NE(anim, nullptr) << d->name();
        // The animator must be present and have its controller, yet be switched off in the
        // content.
        EXPECT_FALSE(anim->enabled());
        EXPECT_TRUE(anim->controller);
        EXPECT_NE(d->getComponent<Renderer>(), nullptr);
        // Asks for the base class, so a collider other than a box is found as well.
        EXPECT_EQ(d->getComponent<Collider>(), nullptr) << "gates must not block the start";
        EXPECT_NEAR(l.path->distanceAlong(d->transform().position()), 3.0f, 0.5f);
    }
}

TEST_P(LevelContent, HurdlesBreakTheWayTheHorseExpects) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    std::vector<SceneObject*> hurdles;
    for (auto* o : l.objects)
        if (isHurdleTag(o->tag()) && o->getComponent<CapsuleCollider>())
            hurdles.push_back(o); // not the pieces
    // The loop below pairs hurdles[i] with hurdleDistances[i], so both need the same length, and
    // the hurdles must stand in the level in track order.
    ASSERT_EQ(hurdles.size(), l.path->hurdleDistances.size());
    ASSERT_GE(hurdles.size(), 2u);
    auto jumps = l.tagged("EnemyJump");
    float half = l.path->width / 2;
    for (size_t i = 0; i < hurdles.size(); ++i) {
        SceneObject& h = *hurdles[i];
        SCOPED_TRACE(h.tag() + " " + std::to_string(i));
        auto* trigger = h.getComponent<BoxCollider>();
        auto* capsule = h.getComponent<CapsuleCollider>();
        ASSERT_TRUE(trigger && capsule);
        EXPECT_TRUE(trigger->isTrigger());
        EXPECT_LE(boxTop(*trigger), 1.1f);
        EXPECT_FALSE(capsule->isTrigger());
        EXPECT_EQ(capsule->direction(), 0);
        ASSERT_NE(h.transform().parent(), nullptr);
        // The obstacle that closes the navigation mesh sits on the parent and not on the hurdle
        // itself, so the hurdle must not be a root object.
        EXPECT_NE(h.transform().parent()->sceneObject().getComponent<NavObstacle>(), nullptr);
        // Every direct child counts as a piece and must pass the checks below; a purely decorative
        // child would fail them.
        int pieces = h.transform().childCount();
        EXPECT_GE(pieces, 2);
        EXPECT_LE(pieces, 4);
        for (Transform* c : h.transform().children()) {
            // A solid piece on a held body, tagged for the rivals' knock: the break frees it.
            auto* b = c->sceneObject().getComponent<BoxCollider>();
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(b->isTrigger());
            EXPECT_EQ(c->sceneObject().tag(), "hurdle");
            auto* body = c->sceneObject().getComponent<RigidBody>();
            ASSERT_NE(body, nullptr);
            EXPECT_TRUE(body->isKinematic());
            EXPECT_NE(c->sceneObject().getComponent<Renderer>(), nullptr);
        }
        float along = l.path->distanceAlong(h.transform().position());
        EXPECT_NEAR(along, l.path->hurdleDistances[i], 0.05f);
        // Across the racing line, with an opening of 3-4 m at one fence for the rivals.
        float xa = trigger->center().x - trigger->size().x / 2,
              xb = trigger->center().x + trigger->size().x / 2;
        EXPECT_LT(xa, -1.0f);
        EXPECT_GT(xb, 1.0f);
        // The wider of the two side openings. On a 16 m track a trigger from -8 to 4.5 leaves 0 m
        // on the left and 3.5 m on the right, so the gap is 3.5.
        float gap = std::max(xa + half, half - xb);
        EXPECT_GE(gap, 3.0f);
        EXPECT_LE(gap, 4.2f);
        int zones = 0;
        for (auto* j : jumps) {
            float d = l.path->distanceAlong(j->transform().position());
            auto* z = j->getComponent<BoxCollider>();
            // Counts the full-width trigger boxes 2 to 8 m before the hurdle: for one at 120 m,
            // those between 112 and 118 m. The zone of another hurdle falls outside the window and
            // is not counted.
            if (d > along - 8 && d < along - 2 && z && z->isTrigger() && z->size().x >= l.path->width - 0.01f)
                ++zones;
        }
        EXPECT_EQ(zones, 1) << "a jump zone a few metres before the hurdle";
    }
    // Strictly rising, so two hurdles never share a place.
    for (size_t i = 1; i < l.path->hurdleDistances.size(); ++i)
        EXPECT_GT(l.path->hurdleDistances[i], l.path->hurdleDistances[i - 1]);
}

TEST_P(LevelContent, WaterObstaclesAndRefills) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    int waterLayer = Layers::nameToLayer("Water");
    for (auto* w : l.tagged("Water")) {
        EXPECT_EQ(w->layer(), waterLayer);
        auto* b = w->getComponent<BoxCollider>();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isTrigger());
        float d = l.path->distanceAlong(w->transform().position());
        // Water between two banks is a jump and 3 to 6 m long; other water is waded through and 6
        // to 12 m long. These are the ranges the generator accepts for waterJumps and water.
        bool jump = false;
        for (auto [near, far] : l.waterJumps())
            jump = jump || (d > near && d < far);
        EXPECT_GE(b->size().z, jump ? 3.0f : 6.0f);
        EXPECT_LE(b->size().z, jump ? 6.0f : 12.0f);
        EXPECT_GE(b->size().x, l.path->width - 0.01f);
        EXPECT_NE(w->getComponent<Renderer>(), nullptr);
        EXPECT_GT(d, 0.0f);
        EXPECT_LT(d, l.path->finishDistance);
    }
    auto hits = l.tagged("hit");
    // Obstacles are required from level 5 on. Earlier levels may have none, but one that is there
    // must still pass the checks below.
    if (GetParam() >= 5) {
        EXPECT_GE(hits.size(), 1u);
    }
    for (auto* h : hits) {
        auto* c = h->getComponent<Collider>();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->isTrigger()) << "a hit obstacle is solid";
        // At least 2.5 m must remain between the obstacle's middle and the track's edge: on an 18
        // m track it may stand up to 6.5 m from the centreline.
        EXPECT_LE(std::fabs(lateral(*l.path, h->transform().position())), l.path->width / 2 - 2.5f + 0.01f)
            << "room to pass it by the fence";
    }
    for (auto* s : l.tagged("save")) {
        auto* c = s->getComponent<Collider>();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isTrigger());
        // The middle of a refill lies more than 1 m inside the track's edge.
        EXPECT_LT(std::fabs(lateral(*l.path, s->transform().position())), l.path->width / 2 - 1.0f);
    }
}

TEST_P(LevelContent, FinishLineAndRivalsTarget) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    auto finishes = l.named("FinishLine (1)");
    ASSERT_EQ(finishes.size(), 1u);
    SceneObject& f = *finishes[0];
    EXPECT_NEAR(l.path->distanceAlong(f.transform().position()), l.path->finishDistance, 0.05f);
    std::vector<SceneObject*> triggers;
    // The trigger must be a direct child of the finish line, and the count over the whole level
    // below makes sure no other object carries the tag.
    for (Transform* c : f.transform().children())
        if (c->sceneObject().tag() == "Finish") triggers.push_back(&c->sceneObject());
    ASSERT_EQ(triggers.size(), 1u);
    ASSERT_EQ(l.tagged("Finish").size(), 1u);
    auto colliders = triggers[0]->getComponents<Collider>();
    ASSERT_EQ(colliders.size(), 1u); // the finish switches off the first collider it finds
    // The collider is looked up by its base class above, so the cast both proves that it is a box
    // and gives access to its size.
    auto* box = dynamic_cast<BoxCollider*>(colliders[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_GE(box->size().x, l.path->width - 0.01f);
    EXPECT_GE(boxTop(*box), 7.5f) << "a horse in its highest jump still crosses the finish";
    bool banner = false;
    for (auto* o : l.objects)
        if (o->transform().isChildOf(f.transform()) && o->getComponent<Renderer>()) banner = true;
    EXPECT_TRUE(banner);

    auto targets = l.tagged("AiTarget");
    ASSERT_EQ(targets.size(), 1u);
    glm::vec3 t = targets[0]->transform().position();
    // Measured along the path and not straight through the air, so a curve behind the finish does
    // not shorten it.
    float beyond = l.path->distanceAlong(t) - l.path->finishDistance;
    EXPECT_GE(beyond, 15.0f);
    EXPECT_LE(beyond, 25.0f);
    EXPECT_LT(std::fabs(lateral(*l.path, t)), 0.05f);
}

// The end of Range is exclusive, so this runs levels 1 to 20.
INSTANTIATE_TEST_SUITE_P(AllLevels, LevelContent, ::testing::Range(1, 21));

// ---- scenery ----------------------------------------------------------------------------------

class EnvironmentContent : public ::testing::TestWithParam<const char*> {};

TEST_P(EnvironmentContent, LoadsAsSceneryThatIsNotGround) {
    test::TestWorld w;
    std::string path = GetParam();
    SceneObject* root = w.scene().instantiate(w.engine->resources().loadTemplate(path));
    ASSERT_NE(root, nullptr);
    w.frames(1);
    EXPECT_EQ(w.engine->contentErrors(), 0);
    // The root is named after the part behind the slash: "Env/Env1_10" gives "Env1_10".
    EXPECT_EQ(root->name(), path.substr(path.find('/') + 1));
    std::vector<SceneObject*> all;
    collect(*root, all);
    EXPECT_LE(all.size(), 150u);
    int ground = Layers::nameToLayer("Ground"), rocks = Layers::nameToLayer("Rocks");
    size_t colliders = 0;
    for (auto* o : all) {
        EXPECT_NE(o->layer(), ground) << o->name();
        EXPECT_NE(o->layer(), rocks) << o->name();
        // Goes through all colliders of an object, since a second one could otherwise go
        // unnoticed. Each must be a box whose top is below height 0, where the track starts.
        for (auto* c : o->getComponents<Collider>()) {
            ++colliders;
            auto* b = dynamic_cast<BoxCollider*>(c);
            ASSERT_NE(b, nullptr) << o->name();
            EXPECT_LT(boxTop(*b), 0.0f) << "the grass must stay under the track";
        }
    }
    EXPECT_EQ(colliders, 1u); // only the grass: scenery never stands in a horse's way
}

INSTANTIATE_TEST_SUITE_P(Blocks, EnvironmentContent,
                         ::testing::Values("Env/Env1_10", "Env/Environment 11_20"));

// ---- the rivals' way through --------------------------------------------------------------------

// A rival's agent runs from the start to the target while every hurdle still stands: the
// openings beside the hurdles must leave it a way through on the baked mesh.
class RivalRoute : public ::testing::TestWithParam<int> {};

TEST_P(RivalRoute, AgentReachesTheTargetPastStandingHurdles) {
    LoadedLevel l(GetParam());
    ASSERT_NE(l.root, nullptr);
    auto& nav = l.world.scene().system<NavigationSystem>();
    // The mesh must be baked before the agent asks for a path, and with the hurdles in place so
    // that they are cut out of it.
    ASSERT_TRUE(nav.bake());
    // Guards the meaning of the test: if no polygon were blocked, the agent would reach the target
    // without passing a single hurdle.
    EXPECT_GT(nav.blockedPolygonCount(), 0); // the hurdles do close part of the track
    SceneObject& rival = l.world.scene().createObject("Rival");
    rival.transform().setPosition({2.5f, 0, -1});
    auto* agent = rival.addComponent<NavAgent>();
    agent->speed = 14;
    agent->acceleration = 20;
    glm::vec3 target = l.tagged("AiTarget")[0]->transform().position();
    ASSERT_TRUE(agent->setDestination(target));
    // Twice the time the track takes at full speed plus 10 s: 700 m at 14 m/s gives 50 * 2 + 10 =
    // 110 s, or 6600 frames at 60 per second.
    float limit = l.path->length() / agent->speed * 2.0f + 10.0f;
    for (int i = 0; i < static_cast<int>(limit * 60) && !agent->hasArrived(); ++i)
        l.world.frames(1);
    EXPECT_TRUE(agent->hasArrived());
    // The agent's own word is not enough; its object must really be within 2 m of the target.
    EXPECT_LT(glm::length(rival.transform().position() - target), 2.0f);
}

INSTANTIATE_TEST_SUITE_P(EarlyAndLast, RivalRoute, ::testing::Values(3, 20));

} // namespace
} // namespace hr
