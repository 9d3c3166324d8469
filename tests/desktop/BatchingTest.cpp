// From a scene to draws: what stands still is merged per material and stays merged; what moves,
// changes or appears later is drawn as instances; a level-sized scene fits the draw budget.
// Also what the collector reads from a scene: the camera, posed horses, opening gates, particles.
#include <gtest/gtest.h>

#include "desktop/SceneBatcher.h"
#include "desktop/SceneCollector.h"
#include "platform/Animator.h"
#include "platform/ParticleEffect.h"
#include "platform/Renderer.h"
#include "platform/RigidBody.h"
#include "race/PlayerSpecification.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

// A test world with its own collector and batcher. Both live as long as the world, so repeated
// draw() calls act as successive frames of one game, and the batcher can remember what it merged
// before.
struct BatchWorld : test::TestWorld {
    SceneCollector collector;
    SceneBatcher batcher;

    // Makes a new material on each call, even for equal values. Boxes share one only when a test
    // passes the same pointer to both.
    std::shared_ptr<Material> material(glm::vec4 c, std::string texture = "") {
        auto m = std::make_shared<Material>();
        m->color = c;
        m->texture = std::move(texture);
        return m;
    }
    // The scene holds the object; the reference returned is for changing the piece later.
    // Position, mesh and material are set before the first draw() sees it.
    Renderer& box(const std::string& name, glm::vec3 at, std::shared_ptr<Material> m,
                  std::string mesh = "cube") {
        SceneObject& o = scene().createObject(name);
        o.transform().setPosition(at);
        auto* r = o.addComponent<Renderer>();
        r->mesh = std::move(mesh);
        r->material = std::move(m);
        return *r;
    }
    // The order matters: plan() works on the items that collect() has just gathered.
    void draw() {
        collector.collect(scene(), 16.0f / 9.0f);
        batcher.plan(collector.items());
    }
    // Counts the pieces merged into batches, not the batches. Together with instances() it shows
    // where each drawn piece ended up.
    size_t batchedPieces() const {
        size_t n = 0;
        for (auto& b : batcher.staticBatches())
            n += b.members;
        return n;
    }
    size_t instances() const {
        size_t n = 0;
        for (auto& g : batcher.groups())
            n += g.instances.size();
        return n;
    }
};

TEST(Batching, StillGeometryMergesPerMaterialAndStaysMerged) {
    BatchWorld w;
    auto wood = w.material({0.6f, 0.4f, 0.2f, 1}, "wood"), stone = w.material({0.5f, 0.5f, 0.5f, 1}, "stone");
    // Multiples of three get stone, the others wood: 10 and 20 boards, hence two batches holding
    // 30 pieces.
    for (int i = 0; i < 30; ++i)
        w.box("Board " + std::to_string(i), {float(i), 0, 0}, i % 3 ? wood : stone);
    w.draw();
    ASSERT_EQ(w.batcher.staticBatches().size(), 2u);
    EXPECT_EQ(w.batchedPieces(), 30u);
    EXPECT_EQ(w.instances(), 0u);
    // The merged meshes must hold exactly the triangles of 30 cubes, so no board was lost or
    // merged twice.
    size_t tris = 0;
    for (auto& b : w.batcher.staticBatches())
        tris += b.mesh.triangleCount();
    EXPECT_EQ(tris, 30 * SceneBatcher::primitiveMesh(Primitive::Cube).triangleCount());
    // Nothing changed: no rebuild on later frames.
    size_t rebuilds = w.batcher.rebuilds();
    // The world advances between the draws, so stillness is tested across real frames and not just
    // on repeated planning of one frame.
    for (int i = 0; i < 5; ++i) {
        w.frames(1);
        w.draw();
    }
    EXPECT_EQ(w.batcher.rebuilds(), rebuilds);
}

TEST(Batching, APieceThatChangesLeavesItsBatchOnceAndForAll) {
    // apply changes the piece after it has been merged; stillDrawn tells whether it should then
    // turn up as an instance or vanish from the drawing.
    struct Change {
        const char* what;
        void (*apply)(Renderer&, BatchWorld&);
        bool stillDrawn;
    };
    // The cases reach the piece by different ways: its own transform, a parent's, its material,
    // and three ways of taking it out of the scene.
    const Change changes[] = {
        {"moved",
         [](Renderer& r, BatchWorld&) {
             r.transform().setPosition({0, 3, 0});
         },
         true},
        {"parent moved",
         [](Renderer& r, BatchWorld& w) {
             SceneObject& p = w.scene().createObject("Parent");
             r.transform().setParent(&p.transform());
             p.transform().setPosition({1, 1, 1});
         },
         true},
        {"re-dressed",
         [](Renderer& r, BatchWorld& w) {
             r.setMaterial(w.material({1, 0, 0, 1}));
         },
         true},
        {"disabled", [](Renderer& r, BatchWorld&) { r.setEnabled(false); }, false},
        {"hidden", [](Renderer& r, BatchWorld&) { r.sceneObject().setActive(false); }, false},
        {"destroyed", [](Renderer& r, BatchWorld& w) { w.scene().destroy(r.sceneObject()); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // A new world for each case, because a piece that has left its batch stays out and would
        // upset the counts of the next case.
        BatchWorld w;
        auto m = w.material({0.8f, 0.8f, 0.8f, 1});
        Renderer& piece = w.box("Piece", {0, 0, 0}, m);
        // Four neighbours in the same material, so the batch has five members and still exists
        // once the piece has left.
        for (int i = 0; i < 4; ++i)
            w.box("Other " + std::to_string(i), {float(i + 2), 0, 0}, m);
        w.draw();
        ASSERT_EQ(w.batchedPieces(), 5u);
        // Noted before the change; a higher number afterwards shows that the merged mesh was made
        // anew without the piece.
        uint64_t revision = w.batcher.staticBatches()[0].revision;
        c.apply(piece, w);
        w.frames(1);
        w.draw();
        // The neighbours must stay merged: one piece leaving does not break up the batch.
        EXPECT_EQ(w.batchedPieces(), 4u);
        EXPECT_GT(w.batcher.staticBatches()[0].revision, revision) << "batch not rebuilt";
        EXPECT_EQ(w.instances(), c.stillDrawn ? 1u : 0u);
        // Back in place or not, it stays an instance: no rebuild every frame.
        size_t rebuilds = w.batcher.rebuilds();
        // The rebuild is paid for once. Three further frames must leave both the count of rebuilds
        // and the four merged pieces as they are.
        for (int i = 0; i < 3; ++i) {
            w.frames(1);
            w.draw();
        }
        EXPECT_EQ(w.batcher.rebuilds(), rebuilds);
        EXPECT_EQ(w.batchedPieces(), 4u);
    }
}

TEST(Batching, MovableAndLateComersAreInstancesGroupedByMeshAndTexture) {
    BatchWorld w;
    // glass differs from plain in its alpha alone, and that is enough to put it in a group of its
    // own.
    auto plain = w.material({1, 1, 1, 1}), red = w.material({1, 0, 0, 1}),
         glass = w.material({1, 1, 1, 0.5f});
    auto grass = w.material({0, 1, 0, 1}, "grass");
    Renderer& rolling = w.box("Barrel", {0, 0, 0}, plain, "cylinder");
    // The body makes the barrel movable, so it is an instance from the first frame although it has
    // not moved yet.
    rolling.sceneObject().addComponent<RigidBody>();
    w.box("Still", {5, 0, 0}, plain);
    w.draw();
    EXPECT_EQ(w.batchedPieces(), 1u);
    ASSERT_EQ(w.batcher.groups().size(), 1u);
    EXPECT_EQ(w.batcher.groups()[0].mesh, Primitive::Cylinder);
    // Spawned after the first frame: instances, grouped by mesh, texture and transparency.
    w.box("Spawned A", {1, 0, 0}, plain);
    w.box("Spawned B", {2, 0, 0}, red);
    w.box("Spawned C", {3, 0, 0}, grass);
    w.box("Spawned D", {4, 0, 0}, glass);
    w.draw();
    EXPECT_EQ(w.batchedPieces(), 1u);
    // The barrel and the four spawned boxes. The late boxes stand still too, but they missed the
    // first plan and do not join the batch.
    EXPECT_EQ(w.instances(), 5u);
    // Spawned A and B differ only in colour and must share one group, so exactly one group of
    // plain cubes with two instances is expected.
    int plainCubes = 0;
    for (auto& g : w.batcher.groups())
        if (g.mesh == Primitive::Cube && g.texture.empty() && !g.transparent) {
            ++plainCubes;
            ASSERT_EQ(g.instances.size(), 2u);
            EXPECT_NE(g.instances[0].color, g.instances[1].color); // colour travels per instance
        }
    EXPECT_EQ(plainCubes, 1);
    EXPECT_EQ(w.batcher.groups().size(), 4u); // cylinder, plain cubes, grass cube, transparent cube
}

// A level's worth of scenery in 25 materials: the frame stays far below the draw budget.
TEST(Batching, LevelSizedSceneFitsTheDrawBudget) {
    BatchWorld w;
    std::vector<std::shared_ptr<Material>> mats;
    mats.reserve(25);
    // Odd materials are wood and even ones have no texture, so the batches cover both kinds.
    for (int i = 0; i < 25; ++i)
        mats.push_back(w.material({i / 25.0f, 0.5f, 0.5f, 1}, i % 2 ? "wood" : ""));
    const char* meshes[] = {"cube", "sphere", "cylinder"};
    for (int i = 0; i < 3000; ++i) {
        const int row = i / 60;
        // Materials repeat every 25 pieces and meshes every 3, so each material appears with all
        // three meshes, 75 combinations in all. Staying within 25 draws therefore requires
        // different meshes to be merged into one batch.
        w.box("Piece " + std::to_string(i), {float(i % 60), 0, float(row)}, mats[i % 25], meshes[i % 3]);
    }
    w.draw();
    size_t draws = w.batcher.staticBatches().size() + w.batcher.groups().size();
    EXPECT_LE(draws, 25u);
    // Shows that the budget was met by merging, not by leaving pieces out.
    EXPECT_EQ(w.batchedPieces(), 3000u);
}

TEST(Collector, CameraIsLeftHanded) {
    CameraView v = makeCameraView({0, 0, 0}, glm::quat(1, 0, 0, 0), 60.0f, 0.3f, 1000.0f, 16.0f / 9.0f);
    glm::mat4 vp = v.projection * v.view;
    // Divides by w but passes w on as the fourth component. Its sign tells front from back, which
    // the divided coordinates alone do not.
    auto ndc = [&](glm::vec3 p) {
        glm::vec4 c = vp * glm::vec4(p, 1.0f);
        return glm::vec4(glm::vec3(c) / c.w, c.w);
    };
    glm::vec4 ahead = ndc({0, 0, 10}), right = ndc({2, 0, 10}), up = ndc({0, 2, 10}), far = ndc({0, 0, 100});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_GT(ahead.w, 0.0f); // +Z is in front
    EXPECT_GT(right.x, 0.0f); // +X is to the right
    EXPECT_GT(up.y, 0.0f);
    EXPECT_GT(far.z, ahead.z); // depth grows away from the camera
    // A point behind the camera has a negative w.
    EXPECT_LT(ndc({0, 0, -10}).w, 0.0f);
    // Yaw +90 looks along +X.
    CameraView turned = makeCameraView({0, 0, 0}, math::fromEuler({0, 90, 0}), 60.0f, 0.3f, 1000.0f, 1.0f);
    EXPECT_NEAR(turned.forward.x, 1.0f, 1e-5f);
}

TEST(Collector, HorseWithoutRenderersGetsTheDefaultHorseAndRider) {
    BatchWorld w;
    // The name is the only thing in this test that tells which horse this is; the coat looked for
    // below is that of number 3.
    SceneObject& horse = w.scene().createObject("MyHorse3");
    auto* a = horse.addComponent<Animator>();
    a->setController(AnimatorGraph::load(w.engine->resources(), "animators/Horse"));
    w.frames(1);
    w.collector.collect(w.scene(), 1.0f);
    EXPECT_EQ(w.collector.horses(), 1);
    // The object has no renderer of its own, so the items are exactly the parts of the default
    // rig.
    EXPECT_EQ(w.collector.items().size(), defaultHorseRig().parts.size());
    // The parts are posed anew as the horse runs, so they must be marked movable to stay out of
    // the merged batches.
    for (auto& it : w.collector.items())
        EXPECT_TRUE(it.movable);
    // The stable's coat of horse 3 (black), and a shadow under it.
    bool coat = false;
    for (auto& it : w.collector.items())
        coat = coat || it.look.color == coatColour(3);
    EXPECT_TRUE(coat);
    ASSERT_EQ(w.collector.shadows().size(), 1u);
}

// The game dresses a horse through a component the drawing only knows as a HorseLook.
TEST(Collector, AHorseDressedByTheGameIsDrawnInItsMaterials) {
    BatchWorld w;
    // The name still says horse 3, so the stable's coat would be the choice if the dressing were
    // not found.
    SceneObject& horse = w.scene().createObject("MyHorse3");
    auto* a = horse.addComponent<Animator>();
    a->setController(AnimatorGraph::load(w.engine->resources(), "animators/Horse"));
    const glm::vec4 coat{0.9f, 0.1f, 0.1f, 1}, silk{0.1f, 0.9f, 0.2f, 1};
    Renderer& coatRenderer = w.box("Coat", {0, -50, 0}, w.material(coat));
    Renderer& silkRenderer = w.box("Silk", {0, -50, 0}, w.material(silk));
    // The dressing component sits on a child of the horse, not on the object that has the
    // animator.
    SceneObject& dresser = w.scene().createObject("Dresser", &horse.transform());
    auto* spec = dresser.addComponent<PlayerSpecification>();
    spec->horse_mesh.reset(&coatRenderer);
    spec->player_mesh.reset(&silkRenderer);
    w.frames(1);
    w.collector.collect(w.scene(), 1.0f);
    ASSERT_EQ(w.collector.horses(), 1);
    int coats = 0, silks = 0;
    for (auto& it : w.collector.items()) {
        coats += it.look.color == coat;
        silks += it.look.color == silk;
        // No item may keep the stable's coat: the dressing replaces it and is not mixed with it.
        EXPECT_NE(it.look.color, coatColour(3));
    }
    EXPECT_GT(coats, 0);
    EXPECT_GT(silks, 0);
}

TEST(Collector, GallopMovesTheLegsOfAContentHorseButNotItsTransforms) {
    BatchWorld w;
    SceneObject& horse = w.scene().createObject("Rival");
    auto* a = horse.addComponent<Animator>();
    a->setController(AnimatorGraph::load(w.engine->resources(), "animators/Horse"));
    // A leg of two joints in which only the lower one has a renderer, so the collector should give
    // exactly one item.
    SceneObject& leg = w.scene().createObject("FrontLeft", &horse.transform());
    leg.transform().setLocalPosition({-0.3f, 1.0f, 0.7f});
    SceneObject& shin = w.scene().createObject("Lower", &leg.transform());
    shin.transform().setLocalPosition({0, -0.7f, 0});
    shin.transform().setLocalScale({0.1f, 0.3f, 0.1f});
    auto* r = shin.addComponent<Renderer>();
    r->mesh = "cylinder";
    a->setFloat("Forward", 1.0f);
    w.frames(40); // into the gallop
    // Stops here if the gait was not reached, since the swing measured below would then say
    // nothing about the gallop.
    ASSERT_TRUE(a->isCurrentStateTag("Gallop"));
    // Taken before any drawing, to be compared exactly at the end.
    glm::mat4 before = shin.transform().localToWorld();
    float travel = 0;
    glm::vec3 first{0.0f};
    for (int i = 0; i < 20; ++i) {
        w.frames(1);
        w.collector.collect(w.scene(), 1.0f);
        ASSERT_EQ(w.collector.items().size(), 1u);
        // A point one unit down the shin's own axis; with the scale of 0.3 it lies 0.3 below the
        // middle of the shin. It is taken from the collected item, which carries the pose.
        glm::vec3 hoof = glm::vec3(w.collector.items()[0].world * glm::vec4(0, -1, 0, 1));
        if (i == 0) first = hoof;
        // The greatest distance along z from the first sample, not the full width of the swing.
        travel = std::max(travel, std::fabs(hoof.z - first.z));
    }
    EXPECT_GT(travel, 0.2f) << "the hoof should swing back and forth";
    EXPECT_EQ(shin.transform().localToWorld(), before) << "drawing must not write the scene";
}

TEST(Collector, StartGatesSwingOpenWithTheirAnimator) {
    BatchWorld w;
    SceneObject& gate = w.scene().createObject("Gate 1");
    // 2.3 wide, so the local point 0.5 used below lies 1.15 from the middle of the gate.
    gate.transform().setLocalScale({2.3f, 1.7f, 0.08f});
    auto* r = gate.addComponent<Renderer>();
    r->mesh = "cube";
    auto* a = gate.addComponent<Animator>();
    a->setController(AnimatorGraph::load(w.engine->resources(), "animators/Gate"));
    // Switched off so that the ten frames pass without the gate beginning to open.
    a->setEnabled(false);
    w.frames(10);
    w.collector.collect(w.scene(), 1.0f);
    ASSERT_EQ(w.collector.items().size(), 1u);
    // Reads the collector's items at the time of the call, so collect() has to run before it for a
    // fresh answer.
    auto farEdge = [&] { return glm::vec3(w.collector.items()[0].world * glm::vec4(0.5f, 0, 0, 1)); };
    EXPECT_NEAR(farEdge().z, 0.0f, 1e-4f); // shut while its animator waits
    a->setEnabled(true);
    w.runSeconds(3.0);
    w.collector.collect(w.scene(), 1.0f);
    EXPECT_NEAR(gateAngle(*a), 105.0f, 1e-3f);
    // Turned by 105 degrees about its other edge, the far edge comes to 2.3 * sin(105) = 2.22.
    // Turning about the middle would give only 1.11, so the limit of 2 also checks where the hinge
    // is.
    EXPECT_GT(farEdge().z, 2.0f); // swung forward, away from the horses behind it
}

TEST(Collector, SplashParticlesFollowTheirPlayAndRepeatExactly) {
    BatchWorld w;
    SceneObject& o = w.scene().createObject("Splash");
    o.transform().setPosition({1, 0, 2});
    auto* e = o.addComponent<ParticleEffect>();
    e->duration = 1.0f;
    e->maxParticles = 50;
    w.collector.collect(w.scene(), 1.0f);
    EXPECT_TRUE(w.collector.particles().empty()); // never played
    e->play();
    w.frames(12);
    w.collector.collect(w.scene(), 1.0f);
    // A copy, because the next collect() renews the collector's own list.
    auto first = w.collector.particles();
    ASSERT_GT(first.size(), 20u);
    for (auto& p : first)
        EXPECT_GE(p.position.y, 0.0f);
    // No frame passes between the two collections, so the particles must match exactly: drawing
    // the same moment twice may not shift them.
    w.collector.collect(w.scene(), 1.0f);
    ASSERT_EQ(w.collector.particles().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(w.collector.particles()[i].position, first[i].position);
    // With the 12 frames before it, this goes past the duration of 1 second, so no particle may be
    // left.
    w.runSeconds(1.2);
    w.collector.collect(w.scene(), 1.0f);
    EXPECT_TRUE(w.collector.particles().empty());
}

} // namespace
} // namespace hr::desktop
