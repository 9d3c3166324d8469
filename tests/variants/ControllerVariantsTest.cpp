// The free-roaming and rival forms of the motor-driven horse controller on the real physics: where
// their move direction comes from, what they keep of the player's controller (the jump) and what
// they leave out (turns, max-speed refresh).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "locomotion/BaseControllerCharactor.h"
#include "locomotion/EnemyAIController.h"
#include "platform/CharacterMotor.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

// Formats a vector as a JSON array to splice into scene text. std::to_string writes six fixed
// decimals, so (1, 0, -2.5) becomes [1.000000, 0.000000, -2.500000] and finer digits are lost.
std::string vec(glm::vec3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

// Ground, a main camera with the given yaw, and a horse carrying `controller` (a component JSON)
// with its animator on the root or on a child model. `extra` adds objects to the scene.
struct VariantHorse {
    TestWorld w;
    // Both pointers refer to objects in w's scene, so they hold only while this world and that
    // scene live.
    SceneObject* horse = nullptr;
    CharacterMotor* motor = nullptr;

    // The strings are pasted into the JSON as they are: `extra` sits just before the Horse object,
    // so when not empty it must end with a comma, while `controller` closes the component list and
    // must not.
    VariantHorse(const std::string& controller, float heading, float cameraYaw, bool animatorOnChild,
                 const std::string& extra = "", glm::vec3 at = glm::vec3(0.0f)) {
        std::string animator = R"({"type": "Animator", "controller": {"animator": "animators/Horse"}})";
        // The ground box is 1 high and centred at y = -0.5, so its top is y = 0, where the 2-high
        // capsule centred at y = 1 has its foot. A horse placed at y = 0 thus starts standing. The
        // box reaches 200 units each way from the origin, which bounds how far a test may run.
        test::buildScene(w, R"([
            {"name": "Main Camera", "tag": "MainCamera",
             "transform": {"position": [0, 6, -12], "rotation": [0, )" +
                                std::to_string(cameraYaw) + R"(, 0]},
             "components": [{"type": "Camera", "isMain": true}, {"type": "OrbitCamera", "enabled": false}]},
            {"name": "Ground", "layer": "Ground", "transform": {"position": [0, -0.5, 0]},
             "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},)" +
                                extra + R"(
            {"name": "Horse", "layer": "Horse",
             "transform": {"position": )" +
                                vec(at) + R"(, "rotation": [0, )" + std::to_string(heading) + R"(, 0]},
             "components": [
                {"type": "RigidBody", "mass": 450, "useGravity": false, "freezeRotation": true, "friction": 0},
                {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.6, "height": 2},
                {"type": "CharacterMotor"},
                {"type": "GroundDetection", "center": [0, 1, 0], "radius": 0.5, "distance": 1.1},
                )" + (animatorOnChild ? "" : animator + ",") +
                                controller + R"(],
             "children": [{"name": "Model")" +
                                (animatorOnChild ? ", \"components\": [" + animator + "]" : "") + R"(}]}])");
        // Neither lookup is checked, so a mistake in the spliced JSON that loses the horse shows
        // up as a null dereference here, not as a failed expectation.
        horse = w.scene().find("Horse");
        motor = horse->getComponent<CharacterMotor>();
    }
    glm::vec3 velocity() const { return motor->velocity(); }
    glm::vec3 pos() const { return horse->transform().position(); }
};

TEST(FreeRoamingController, MovesAlongAxesOrFacingTurnedByTheCameraHeading) {
    struct Case {
        const char* name;
        float heading, cameraYaw, h, v;
        glm::vec3 dir;
    };
    // A yaw of 90 turns +Z into +X, and 180 turns it into -Z. So the vertical axis (0, 0, 1) gives
    // (1, 0, 0) under the second camera and (0, 0, -1) under the third. The first row has no input
    // at all, yet the horse is expected to run along its own facing.
    const Case cases[] = {
        {"axes at rest: own facing", 90.0f, 0.0f, 0.0f, 0.0f, {1, 0, 0}},
        {"horizontal axis", 0.0f, 0.0f, 1.0f, 0.0f, {1, 0, 0}},
        {"vertical axis under a camera looking along +X", 0.0f, 90.0f, 0.0f, 1.0f, {1, 0, 0}},
        {"vertical axis under a camera looking along -Z", 0.0f, 180.0f, 0.0f, 1.0f, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VariantHorse h(R"({"type": "BaseControllerCharactor"})", c.heading, c.cameraYaw, true);
        h.w.input().setAxis("Horizontal", c.h);
        h.w.input().setAxis("Vertical", c.v);
        h.w.runSeconds(3.0);
        glm::vec3 v = h.velocity();
        // The dot product checks the speed along the expected direction and the next check the
        // whole horizontal speed. Either alone would let an error through: 15 along `dir` could
        // hide a sideways drift, and a length of 15 could point anywhere.
        EXPECT_NEAR(glm::dot(v, c.dir), 15.0f, 0.1f) << "default cruising speed of this form is 15";
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.z * v.z), 15.0f, 0.1f);
        // The camera pulls back with the speed fraction: 1 + 1/3 at full speed.
        auto* orbit = h.w.scene().findComponent<OrbitCamera>();
        EXPECT_NEAR(orbit->distanceMultiplier, 1.0f + 1.0f / 3.0f, 1e-3f);
        // The animator on the child model is the one driven.
        auto* anim = h.w.scene().find("Horse/Model")->getComponent<Animator>();
        EXPECT_NEAR(anim->getFloat("Forward"), 1.0f, 1e-3f);
        EXPECT_TRUE(anim->getBool("OnGround"));
    }
}

// The table above rests the axes under a camera yaw of 0, where the turn changes nothing; a yaw of
// 90 makes it visible.
TEST(FreeRoamingController, RestingAxesTakeTheFacingThroughTheCameraHeadingEveryFrame) {
    // Facing +Z under a camera looking along +X: the facing itself is turned, to +X.
    VariantHorse h(R"({"type": "BaseControllerCharactor"})", 0.0f, 90.0f, true);
    auto* ctl = h.horse->getComponent<BaseControllerCharactor>();
    h.w.frames(1);
    glm::vec3 d = ctl->moveDirection();
    EXPECT_NEAR(d.x, 1.0f, 1e-3f);
    EXPECT_NEAR(d.z, 0.0f, 1e-3f);
    EXPECT_LE(glm::length(d), 1.0f + 1e-5f);
}

TEST(FreeRoamingController, AttackOnlyLogsJumpTheJumpButtonJumpsAndGameoverFreezesSteering) {
    VariantHorse h(R"({"type": "BaseControllerCharactor"})", 0.0f, 0.0f, true);
    auto* ctl = h.horse->getComponent<BaseControllerCharactor>();
    h.w.frames(5);
    // Cleared after the horse has settled, so the counts below cover exactly the 30 frames with
    // Attack held.
    h.w.engine->log().clear();
    h.w.input().setButton("Attack", true);
    float peak = 0.0f;
    for (int i = 0; i < 30; ++i) {
        h.w.frames(1);
        peak = std::max(peak, h.pos().y);
    }
    EXPECT_TRUE(test::logHas(h.w, "Jump"));
    EXPECT_LT(peak, 0.05f);
    // A line per frame and three per physics tick.
    EXPECT_EQ(test::logCount(h.w, "rotate"), 30u);
    EXPECT_EQ(test::logCount(h.w, "CalcDesiredvelocity"), test::logCount(h.w, "ground friction"));
    EXPECT_GE(test::logCount(h.w, "Acceleration"), 24u);
    h.w.input().setButton("Attack", false);

    h.w.input().setButton("Jump", true);
    // `peak` carries over from the Attack loop, but it was just shown to be below 0.05 there, so
    // passing 1.8 has to come from this jump.
    for (int i = 0; i < 30; ++i) {
        h.w.frames(1);
        peak = std::max(peak, h.pos().y);
    }
    EXPECT_GT(peak, 1.8f) << "the shared jump of the player's controller";
    h.w.input().setButton("Jump", false);

    ctl->gameover = true;
    // With gameover set, a full left axis would otherwise swing the direction from the +Z facing
    // to -X. The comparison is exact because the stored direction must not be recomputed at all.
    glm::vec3 before = ctl->moveDirection();
    h.w.input().setAxis("Horizontal", -1.0f);
    h.w.frames(5);
    EXPECT_EQ(ctl->moveDirection(), before);
}

TEST(RivalController, SteersTowardTheTargetsPositionAndStopsOnIt) {
    VariantHorse h(R"({"type": "EnemyAIController"})", 0.0f, 0.0f, false,
                   R"({"name": "Goal", "tag": "AiTarget", "transform": {"position": [10, 0, 25]}},)");
    auto* ctl = h.horse->getComponent<EnemyAIController>();
    h.w.frames(1);
    ASSERT_EQ(ctl->target.get(), &h.w.scene().find("Goal")->transform());
    glm::vec3 d = ctl->moveDirection();
    glm::vec3 want = glm::normalize(glm::vec3(10, 0, 25));
    // The target lies about 26.9 units off, so an unnormalised offset would give a dot product
    // near 26.9, while a unit direction gives 1.
    EXPECT_NEAR(glm::dot(d, want), 1.0f, 1e-4f) << "a direction toward the target, not the position itself";

    // At 15 units a second the distance takes about two seconds, so most of the run tests that the
    // horse stays on the target instead of overshooting or circling.
    h.w.runSeconds(12.0);
    glm::vec3 p = h.pos();
    EXPECT_LT(glm::length(glm::vec2(p.x - 10.0f, p.z - 25.0f)), 1.0f);
    EXPECT_LT(glm::length(h.velocity()), 0.5f);
    // Within a unit of the target the direction shrinks with the distance.
    EXPECT_LT(glm::length(ctl->moveDirection()), 1.0f);
}

TEST(RivalController, SceneTargetWinsOverTheLevelTarget) {
    VariantHorse h(R"({"type": "EnemyAIController", "target": {"ref": "Post"}})", 0.0f, 0.0f, false,
                   R"({"name": "Goal", "tag": "AiTarget", "transform": {"position": [10, 0, 25]}},
                      {"name": "Post", "transform": {"position": [-30, 0, 0]}},)");
    auto* ctl = h.horse->getComponent<EnemyAIController>();
    h.w.frames(1);
    // Post lies straight along -X, giving x = -1; steering to the tagged Goal would give about
    // +0.37, so the sign tells which target won.
    EXPECT_NEAR(ctl->moveDirection().x, -1.0f, 1e-4f);
}

TEST(RivalController, HasNoTurnsKeepsRunAndLogsItsJumps) {
    // The target is 200 units ahead, far more than the horse covers in this test, so arriving
    // never slows it or interferes with the jump.
    VariantHorse h(R"({"type": "EnemyAIController"})", 0.0f, 0.0f, false,
                   R"({"name": "Goal", "tag": "AiTarget", "transform": {"position": [0, 0, 200]}},)");
    auto* ctl = h.horse->getComponent<EnemyAIController>();
    EXPECT_EQ(ctl->typeInfo()->method("RightTurn"), nullptr);
    EXPECT_EQ(ctl->typeInfo()->method("LeftTurn"), nullptr);
    for (const char* op : {"StartRace", "Run", "Jump1"})
        EXPECT_NE(ctl->typeInfo()->method(op), nullptr) << op;
    h.w.frames(2);

    // Without a max-speed refresh the run speed stays once asked for.
    ASSERT_TRUE(test::invoke(*ctl, "Run", ArgValue(true)));
    h.w.frames(10);
    EXPECT_FLOAT_EQ(h.motor->getMaxMoveSpeed(), 15.0f);

    h.w.input().setButton("Jump", true);
    h.w.frames(20);
    h.w.input().setButton("Jump", false);
    // Time to come down again after the button is released. Holding it for 20 frames must still
    // log "jjumpfalse" once, while "isjumping" repeats during the jump.
    h.w.runSeconds(1.5);
    EXPECT_EQ(test::logCount(h.w, "jjumpfalse"), 1u);
    EXPECT_GT(test::logCount(h.w, "isjumping"), 10u);

    // Called after the counts above are taken, so whatever this jump logs cannot disturb them.
    test::invoke(*ctl, "Jump1");
    EXPECT_TRUE(test::logHas(h.w, "Jump1 jump = true"));
}

} // namespace
} // namespace hr
