// A rival with the older brain and the jump pieces on a track whose navigation mesh is cut by a
// water jump: on its own the agent stops at the near bank; RivalLeap carries it over on AIJump's
// arc and it runs on to the target; halted in the air, it lands before it stops. Then the shipped
// levels with water jumps, raced whole: their rivals start and stop with the race.
#include <gtest/gtest.h>

#include <string>

#include "locomotion/MyBaseController.h"
#include "platform/NavAgent.h"
#include "platform/SceneObject.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TrackPath.h"
#include "rivals/AIJump.h"
#include "rivals/MyEnemyOld.h"
#include "rivals/RivalBrain.h"
#include "rivals/RivalLeap.h"
#include "session/Autopilot.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

// Two 10 m wide areas along Z, the water between z = -2 and z = 2; the take-off zone from z = -12
// to z = -4 with its landing point at z = 5; the target at z = 30; the rival starts at z = -30.
struct GapTrack {
    TestWorld w;
    SceneObject* rival = nullptr;
    MyEnemyOld* brain = nullptr;
    RivalLeap* leap = nullptr;
    NavAgent* agent = nullptr;

    explicit GapTrack(bool driver, const std::string& extra = "") {
        test::buildScene(w, std::string(R"([
            {"name": "Near", "transform": {"position": [0, -0.5, -21]},
             "components": [{"type": "NavSurface", "size": [10, 1, 38]}]},
            {"name": "Far", "transform": {"position": [0, -0.5, 21]},
             "components": [{"type": "NavSurface", "size": [10, 1, 38]}]},
            {"name": "TakeOff", "tag": "RivalLeap", "layer": "Trigger", "transform": {"position": [0, 0, -8]},
             "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 3, 8], "center": [0, 1.5, 0]}],
             "children": [{"name": "Landing", "transform": {"position": [0, 0, 13]}}]},
            {"name": "Goal", "tag": "AiTarget", "transform": {"position": [0, 0, 30]}},)") +
                                extra + R"(
            {"name": "Rival", "layer": "Rival", "transform": {"position": [1, 0, -30]},
             "components": [
                {"type": "NavAgent", "speed": 12, "acceleration": 20},
                {"type": "RigidBody", "isKinematic": true, "useGravity": false},
                {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.5, "height": 2},
                {"type": "Animator", "controller": {"animator": "animators/RivalOld"}},
                {"type": "MyEnemyOld", "runSpeed": 12, "wanderRadius": 4},
                {"type": "AIJump", "jumpSpeed": 0.7, "testLenght": 2.5})" +
                                (driver ? R"(, {"type": "RivalLeap"})" : "") + "]}]");
        rival = w.scene().find("Rival");
        brain = rival->getComponent<MyEnemyOld>();
        leap = rival->getComponent<RivalLeap>();
        agent = rival->getComponent<NavAgent>();
        w.frames(1);
        // The player's release, which RivalLeap waits for, is the race's; here the race starts now.
        test::invoke(*brain, "StartRace");
        if (leap) leap->phase = RivalLeap::Phase::Running;
    }
    glm::vec3 pos() const { return rival->transform().position(); }
};

TEST(RivalLeap, CarriesTheRivalOverTheGapItsMeshCannotCross) {
    struct Case {
        bool driver;
        bool crosses;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.driver ? "with RivalLeap" : "the agent alone");
        GapTrack t(c.driver);
        float highest = 0.0f;
        bool agentOffInFlight = false;
        for (int i = 0; i < 60 * 12; ++i) {
            t.w.frames(1);
            highest = std::max(highest, t.pos().y);
            if (t.pos().z > -2.0f && t.pos().z < 2.0f) agentOffInFlight = !t.agent->enabled();
        }
        if (!c.crosses) {
            EXPECT_LT(t.pos().z, -1.0f) << "the agent alone stays on its own area";
            EXPECT_GT(t.pos().z, -4.0f) << "it runs up to the bank nearest the target";
            continue;
        }
        EXPECT_EQ(t.leap->leaps, 1);
        EXPECT_TRUE(test::logHas(t.w, "jump")) << "the brain's jump request";
        EXPECT_TRUE(agentOffInFlight) << "over the water the arc, not the agent, moves it";
        EXPECT_GT(highest, 1.0f) << "a leap, not a slide";
        EXPECT_TRUE(t.agent->enabled()) << "back on the mesh after landing";
        EXPECT_LT(glm::distance(t.pos(), glm::vec3(0, 0, 30)), 2.5f) << "it ran on to the target";
        EXPECT_FALSE(t.brain->jump);
    }
}

TEST(RivalLeap, WaitsAtTheBankUntilThereIsRoomToJump) {
    // A roof over the run-up: the jump-room test sees no clear column while it stands.
    GapTrack t(true, R"({"name": "Roof", "transform": {"position": [0, 2.2, -8]},
                         "components": [{"type": "BoxCollider", "size": [10, 0.4, 18]}]},)");
    t.w.runSeconds(6.0);
    EXPECT_EQ(t.leap->leaps, 0);
    EXPECT_EQ(t.leap->phase, RivalLeap::Phase::TakingOff);
    EXPECT_TRUE(t.agent->enabled());
    EXPECT_LT(t.pos().z, -1.0f);
    t.w.scene().destroy(*t.w.scene().find("Roof"));
    t.w.runSeconds(3.0);
    EXPECT_EQ(t.leap->leaps, 1);
    EXPECT_GT(t.pos().z, 3.0f);
}

TEST(RivalLeap, HaltedInTheAirItLandsOnTheFarBankAndStopsThere) {
    GapTrack t(true);
    for (int i = 0; i < 60 * 6 && t.leap->phase != RivalLeap::Phase::Airborne; ++i)
        t.w.frames(1);
    ASSERT_EQ(t.leap->phase, RivalLeap::Phase::Airborne);
    t.leap->GameOver();
    t.w.runSeconds(5.0);
    EXPECT_EQ(t.leap->leaps, 1) << "it finished the leap rather than hang over the water";
    EXPECT_EQ(t.leap->phase, RivalLeap::Phase::Halted);
    EXPECT_TRUE(t.brain->dead);
    EXPECT_TRUE(t.agent->enabled());
    EXPECT_GT(t.pos().z, 3.0f) << "on the far bank";
    EXPECT_LT(t.pos().z, 10.0f) << "and stopped there, short of the target at z = 30";
    EXPECT_LT(t.pos().y, 0.5f);
}

// Levels 8 and 9 (water-jump rivals) and level 7 (the same rivals with the newer brain), raced by
// the autopilot: every rival starts on the frame the player's horse is released, and the finish
// halts every rival where it stands, the leaping ones as the others.
TEST(RivalLeap, WaterJumpRivalsStartAndStopWithTheOthers) {
    for (int level : {6, 7, 8}) {
        SCOPED_TRACE("level index " + std::to_string(level));
        TestWorld w;
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        Autopilot pilot(*w.engine, {});
        GameManager* gm = GameManager::inst.get();
        ASSERT_TRUE(gm && EnemySpwaner::inst);
        auto frame = [&] {
            pilot.beforeFrame();
            w.engine->frameSeconds(1.0 / 60.0);
        };
        auto released = [&] { return gm->horseController && gm->horseController->hasStarted(); };
        int frames = 0;
        for (; frames < 60 * 20 && !released(); ++frames)
            frame();
        ASSERT_TRUE(released());
        const auto& rivals = EnemySpwaner::inst->enemyClone;
        ASSERT_FALSE(rivals.empty());
        for (auto& r : rivals) {
            ASSERT_TRUE(r);
            auto* brain = r->getComponent<RivalBrain>();
            ASSERT_NE(brain, nullptr) << r->name();
            EXPECT_EQ(brain->state, RivalBrain::States::Chase) << r->name() << " on the frame of the release";
        }
        for (; frames < 60 * 120 && !gm->levelCompletePanel->activeSelf(); ++frames)
            frame();
        ASSERT_TRUE(gm->levelCompletePanel->activeSelf()) << "the autopilot wins the race";
        std::vector<glm::vec3> at;
        bool oneStillRunning = false;
        for (auto& r : rivals) {
            auto* brain = r->getComponent<RivalBrain>();
            EXPECT_TRUE(brain->dead) << r->name();
            at.push_back(r->transform().position());
            if (SceneObject* goal = w.scene().findWithTag("AiTarget"))
                oneStillRunning |= glm::distance(at.back(), goal->transform().position()) > 10.0f;
        }
        EXPECT_TRUE(oneStillRunning) << "a rival short of the target shows the halt";
        for (int i = 0; i < 60 * 5; ++i)
            frame();
        for (size_t i = 0; i < rivals.size(); ++i)
            EXPECT_LT(glm::distance(rivals[i]->transform().position(), at[i]), 1.5f) << rivals[i]->name();
    }
}

// The shipped levels that carry water jumps, raced whole by the autopilot: every rival is one that
// leaps, is started by the release, and is past the last water jump's far bank at the end.
TEST(RivalLeap, EveryRivalOfAWaterJumpLevelLeapsItInTheRace) {
    for (int level : {7, 8}) {
        SCOPED_TRACE("level index " + std::to_string(level));
        TestWorld w;
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        Autopilot pilot(*w.engine, {});
        auto* track = w.scene().findComponent<TrackPath>();
        ASSERT_NE(track, nullptr);
        SceneObject* bank = nullptr;
        for (auto& o : w.scene().objects())
            if (o->name() == "FarBank") bank = o.get();
        ASSERT_NE(bank, nullptr) << "the level has a water jump";
        const float farBank = track->distanceAlong(bank->transform().position());
        for (int i = 0; i < 60 * 70; ++i) {
            pilot.beforeFrame();
            w.engine->frameSeconds(1.0 / 60.0);
        }
        ASSERT_TRUE(EnemySpwaner::inst);
        ASSERT_FALSE(EnemySpwaner::inst->enemyClone.empty());
        for (auto& r : EnemySpwaner::inst->enemyClone) {
            ASSERT_TRUE(r);
            SCOPED_TRACE(r->name());
            auto* leap = r->getComponent<RivalLeap>();
            ASSERT_NE(leap, nullptr);
            EXPECT_NE(r->getComponent<MyEnemyOld>(), nullptr);
            EXPECT_NE(r->getComponent<AIJump>(), nullptr);
            EXPECT_GE(leap->leaps, 1);
            EXPECT_GT(track->distanceAlong(r->transform().position()), farBank + 2.0f);
        }
    }
}

} // namespace
} // namespace hr
