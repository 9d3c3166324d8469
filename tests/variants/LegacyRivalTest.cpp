// The legacy rival brain on a small navigation track: its own jump-zone trigger, the "State" values
// it writes (0 idle, 1 walk, 2 chase, 10 jump request), the target that is always the level's, and
// its enable and disable hooks.
#include <gtest/gtest.h>

#include <string>

#include "platform/Animator.h"
#include "platform/NavAgent.h"
#include "rivals/MyEnemyOld.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

// A 10 x 80 track along Z, a jump zone across it at z = 0, and a rival at z = -30 whose scene data
// names a decoy as its target. `goal` adds the level's "AiTarget" at z = 30.
struct LegacyTrack {
    TestWorld w;
    SceneObject* rival = nullptr;
    MyEnemyOld* brain = nullptr;
    Animator* anim = nullptr;

    explicit LegacyTrack(bool goal = true, bool animator = true) {
        test::buildScene(
            w,
            std::string(R"([
            {"name": "Track", "transform": {"position": [0, -0.5, 0]},
             "components": [{"type": "NavSurface", "size": [10, 1, 80]}]},
            {"name": "Decoy", "transform": {"position": [4, 0, -34]}},
            {"name": "Zone", "tag": "EnemyJump", "transform": {"position": [0, 1, 0]},
             "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 2, 1]}]},)") +
                (goal ? R"({"name": "Goal", "tag": "AiTarget", "transform": {"position": [0, 0, 30]}},)"
                      : "") +
                R"({"name": "Rival", "transform": {"position": [0, 0, -30]},
             "components": [
                {"type": "NavAgent", "speed": 8, "acceleration": 20},
                {"type": "RigidBody", "isKinematic": true, "useGravity": false},
                {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.5, "height": 2},)" +
                (animator ? R"({"type": "Animator", "controller": {"animator": "animators/Rival"}},)" : "") +
                R"({"type": "MyEnemyOld", "runSpeed": 8, "wanderRadius": 4,
                 "currentTarget": {"ref": "Decoy"}}]}])");
        rival = w.scene().find("Rival");
        brain = rival->getComponent<MyEnemyOld>();
        anim = rival->getComponent<Animator>();
    }
    int stateParam() const { return anim->getInteger("State"); }
    glm::vec3 pos() const { return rival->transform().position(); }
};

TEST(LegacyRival, RunsToTheLevelTargetSwitchingOffTheJumpZoneItTouches) {
    LegacyTrack t;
    SceneObject* zone = t.w.scene().find("Zone");
    EXPECT_EQ(t.brain->currentTarget.get(), &t.w.scene().find("Goal")->transform())
        << "the decoy is replaced";
    EXPECT_EQ(t.brain->mood, RivalBrain::Mood::Active);

    // It does not start by itself: the first frame is an idle start.
    t.anim->setInteger("State", 7);
    t.w.frames(1);
    EXPECT_EQ(t.stateParam(), 0);
    EXPECT_EQ(t.brain->state, RivalBrain::States::Idle);
    t.w.runSeconds(1.0);
    EXPECT_NEAR(t.pos().z, -30.0f, 0.05f);

    ASSERT_TRUE(test::invoke(*t.brain, "StartRace"));
    EXPECT_EQ(t.stateParam(), 2);
    EXPECT_EQ(t.brain->state, RivalBrain::States::Chase);
    EXPECT_FLOAT_EQ(t.rival->getComponent<NavAgent>()->speed, 8.0f);

    for (int i = 0; i < 600 && zone->activeSelf(); ++i)
        t.w.frames(1);
    ASSERT_FALSE(zone->activeSelf()) << "the zone is switched off by the first rival that touches it";
    EXPECT_NEAR(t.pos().z, 0.0f, 1.5f);
    EXPECT_TRUE(t.brain->jump);
    EXPECT_TRUE(t.anim->getBool("Jump"));
    EXPECT_TRUE(test::logHas(t.w, "enemyjum0"));
    EXPECT_TRUE(test::logHas(t.w, "EnemyJump"));
    // Still chasing: no state of this brain leads to Jump.
    EXPECT_EQ(t.brain->state, RivalBrain::States::Chase);

    for (int i = 0; i < 900 && t.brain->state == RivalBrain::States::Chase; ++i)
        t.w.frames(1);
    EXPECT_EQ(t.brain->state, RivalBrain::States::Idle);
    EXPECT_EQ(t.stateParam(), 0);
    EXPECT_LE(glm::distance(t.pos(), glm::vec3(0, 0, 30)), 2.0f + 0.1f);
    glm::vec3 stood = t.pos();
    t.w.runSeconds(6.0); // a few idle periods: it stays where it stopped
    EXPECT_LT(glm::distance(t.pos(), stood), 0.3f);
    EXPECT_EQ(t.brain->state, RivalBrain::States::Idle);

    test::invoke(*t.brain, "Jumpfalse");
    EXPECT_FALSE(t.brain->jump);
}

TEST(LegacyRival, JumpRequestIsStateTenUnlessAJumpAlreadyPlays) {
    LegacyTrack t;
    t.w.frames(1);
    ASSERT_TRUE(test::invoke(*t.brain, "Jump"));
    EXPECT_EQ(t.stateParam(), 10);
    EXPECT_EQ(test::logCount(t.w, "jump"), 1u);
    t.w.frames(20);
    ASSERT_TRUE(t.anim->isCurrentStateTag("Jump1"));

    t.anim->setInteger("State", 2);
    test::invoke(*t.brain, "Jump");
    EXPECT_EQ(t.stateParam(), 2);
    EXPECT_EQ(test::logCount(t.w, "jump"), 1u);

    LegacyTrack bare(true, false);
    bare.w.frames(1);
    test::invoke(*bare.brain, "Jump");
    EXPECT_EQ(test::logCount(bare.w, "jump"), 0u);
}

TEST(LegacyRival, WithoutALevelTargetTargetExitWalksAndReenableReturnsToStart) {
    LegacyTrack t(false);
    EXPECT_FALSE(t.brain->currentTarget) << "the scene's decoy is replaced even by nothing";
    t.w.frames(1);
    test::invoke(*t.brain, "TargetExit", ArgValue(Ref<Object>()));
    EXPECT_EQ(t.stateParam(), 1);
    EXPECT_EQ(t.brain->state, RivalBrain::States::Walk);
    glm::vec3 dest = t.brain->targetDestination;
    EXPECT_LE(glm::length(glm::vec2(dest.x, dest.z + 30.0f)), 4.0f + 0.6f) << "within the wander radius";
    t.w.runSeconds(3.0);
    EXPECT_GT(glm::distance(t.pos(), glm::vec3(0, 0, -30)), 0.1f);

    t.rival->setActive(false);
    EXPECT_EQ(t.brain->mood, RivalBrain::Mood::Passive);
    t.rival->setActive(true);
    EXPECT_EQ(t.brain->mood, RivalBrain::Mood::Active);
    // Back on the mesh at its creation point (the agent puts it onto the mesh surface).
    EXPECT_LT(glm::length(glm::vec2(t.pos().x, t.pos().z + 30.0f)), 0.05f);
    EXPECT_FALSE(t.brain->dead);
}

} // namespace
} // namespace hr
