// Rivals on the real gameplay scene: spawned in template order, released together, running the
// mesh to their target, idling there, and halted for good by the end of the race.
#include <gtest/gtest.h>

#include <functional>

#include "platform/NavAgent.h"
#include "platform/NavObstacle.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "rivals/EnemyInteractions.h"
#include "rivals/MyEnemy.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

struct Rivals : ::testing::Test {
    test::TestWorld w;
    void SetUp() override {
        w.engine->scenes().loadNow("GamePlay");
        w.frames(2);
    }
    std::vector<MyEnemy*> brains() {
        std::vector<MyEnemy*> out;
        for (auto& r : EnemySpwaner::inst->enemyClone)
            if (r) out.push_back(r->getComponent<MyEnemy>());
        return out;
    }
};

TEST_F(Rivals, SpawnInTemplateOrderAndWaitForTheStart) {
    EnemySpwaner* sp = EnemySpwaner::inst.get();
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->enemyClone.size(), sp->enemy.size());
    ASSERT_GE(sp->enemy.size(), 3u);
    for (size_t i = 0; i < sp->enemy.size(); ++i) {
        SceneObject* r = sp->enemyClone[i].get();
        EXPECT_EQ(r->name(), sp->enemy[i].data()->root["name"].get<std::string>());
        glm::vec3 d = r->transform().position() - sp->spwanPoints[i]->position();
        EXPECT_LT(glm::length(glm::vec2(d.x, d.z)), 0.5f) << i;
    }
    glm::vec3 start = sp->enemyClone[0]->transform().position();
    w.runSeconds(4.0); // countdown still running: Active rivals stand
    EXPECT_LT(glm::distance(sp->enemyClone[0]->transform().position(), start), 0.5f);
    for (MyEnemy* b : brains())
        EXPECT_NE(b->state, MyEnemy::States::Chase);
}

TEST_F(Rivals, ReleasedRivalsRunToTheTargetAndIdleThere) {
    w.runSeconds(6.0);
    for (MyEnemy* b : brains())
        EXPECT_EQ(b->state, MyEnemy::States::Chase);
    // Open every hurdle so the path is clear, then let them run.
    for (NavObstacle* o : w.scene().findComponents<NavObstacle>())
        o->setEnabled(false);
    GameManager::inst->timeleft = 1000.0f;
    w.runSeconds(120.0);
    for (MyEnemy* b : brains()) {
        ASSERT_TRUE(b->currentTarget);
        float d = glm::distance(b->transform().position(), b->currentTarget->position());
        EXPECT_LE(d, 2.5f) << b->sceneObject().name();
        EXPECT_EQ(b->state, MyEnemy::States::Idle);
        EXPECT_GE(b->IdleEndTime, 3.0f);
        EXPECT_LE(b->IdleEndTime, 5.0f);
    }
}

TEST_F(Rivals, GameOverHaltsThemWhereTheyAre) {
    w.runSeconds(9.0);
    EnemySpwaner::inst->GameOver();
    std::vector<glm::vec3> at;
    for (MyEnemy* b : brains()) {
        EXPECT_TRUE(b->dead);
        at.push_back(b->transform().position());
    }
    w.runSeconds(5.0);
    auto bs = brains();
    for (size_t i = 0; i < bs.size(); ++i)
        EXPECT_LT(glm::distance(bs[i]->transform().position(), at[i]), 1.5f);
    // Disable and enable: back to the start point, alive, chasing again (the mood became Passive).
    MyEnemy* b = bs[0];
    glm::vec3 start = b->startingPos;
    b->sceneObject().setActive(false);
    EXPECT_EQ(b->mood, MyEnemy::Mood::Passive);
    b->sceneObject().setActive(true);
    EXPECT_FALSE(b->dead);
    EXPECT_EQ(b->state, MyEnemy::States::Chase);
    EXPECT_LT(glm::distance(b->transform().position(), start), 0.5f);
}

} // namespace
} // namespace hr

namespace hr {
namespace {

// A rival on its own, on a flat navigable strip with one jump zone across it.
SceneObject* stripWithARival(test::TestWorld& w) {
    const char* scene = R"({"objects": [
        {"name": "Strip", "layer": "Ground", "components": [{"type": "NavSurface", "size": [12, 0.2, 200]},
            {"type": "BoxCollider", "size": [12, 0.2, 200]}], "transform": {"position": [0, -0.1, 80]}},
        {"name": "Zone", "tag": "EnemyJump", "transform": {"position": [0, 1, 20]},
         "components": [{"type": "BoxCollider", "size": [12, 3, 1], "isTrigger": true}]},
        {"name": "Zone2", "tag": "EnemyJump", "transform": {"position": [0, 1, 23.2]},
         "components": [{"type": "BoxCollider", "size": [12, 3, 1], "isTrigger": true}]},
        {"name": "Zone3", "tag": "EnemyJump", "transform": {"position": [0, 1, 40]},
         "components": [{"type": "BoxCollider", "size": [12, 3, 1], "isTrigger": true}]},
        {"name": "Goal", "tag": "AiTarget", "transform": {"position": [0, 0, 150]}}]})";
    Scene& s = w.scene();
    s.finishBuild(SceneLoader::buildScene(s, nlohmann::json::parse(scene), "inline"));
    SceneObject* rival =
        s.instantiate(w.engine->resources().loadTemplate("Rivals/Rival1"), {0, 0, 0}, glm::quat(1, 0, 0, 0));
    return rival;
}

struct RivalContacts : ::testing::Test {
    test::TestWorld w;
    SceneObject* rival = nullptr;
    void SetUp() override {
        rival = stripWithARival(w);
        ASSERT_NE(rival, nullptr);
    }
};

TEST_F(RivalContacts, AJumpZoneJumpsOnceAndTheNextZoneTooSoonIsIgnored) {
    auto* brain = rival->getComponent<MyEnemy>();
    auto* contacts = rival->getComponent<EnemyInteractions>();
    ASSERT_TRUE(brain && contacts);
    EXPECT_EQ(brain->mood, MyEnemy::Mood::Active);
    EXPECT_NE(brain->state, MyEnemy::States::Chase); // Active: waits for the start
    brain->StartRace();
    // The brain leaves its Jump state through the jump animation's own event. Each jump call
    // disarms the contacts, so the armed-to-disarmed steps count the calls; sampled at 240 Hz,
    // finer than the physics tick that reports the contacts.
    int disarms = 0, jumpStates = 0;
    bool armed = contacts->check;
    auto last = brain->state;
    std::vector<float> disarmedAtZ;
    for (int f = 0; f < 240 * 8; ++f) {
        w.frames(1, 1.0 / 240.0);
        if (armed && !contacts->check) {
            ++disarms;
            disarmedAtZ.push_back(rival->transform().position().z);
        }
        if (brain->state == MyEnemy::States::Jump && last != MyEnemy::States::Jump) ++jumpStates;
        armed = contacts->check;
        last = brain->state;
    }
    // Zone (z 20), Zone2 (z 23.2: entered between 0.15 and 0.2 s after leaving the first, at the
    // jump's slower pace, so a re-arm of 0.15 s or less jumps there) and Zone3 (z 40).
    ASSERT_EQ(disarms, 2) << "disarmed at z " << (disarmedAtZ.empty() ? 0.0f : disarmedAtZ.back());
    EXPECT_NEAR(disarmedAtZ[0], 20.0f, 1.5f);
    EXPECT_NEAR(disarmedAtZ[1], 40.0f, 1.5f);
    EXPECT_EQ(jumpStates, 2);
    EXPECT_TRUE(contacts->check); // re-armed 0.2 s after leaving the last zone
}

// The chase keeps the target's place while the target stands still; once it moves, is carried
// by what it hangs under, or another target is given, the rival runs to the new place and stops
// there (short of the first jump zone).
TEST(RivalChase, FollowsATargetThatMoves) {
    struct Case {
        const char* name;
        std::function<Transform*(Transform& goal, Scene& s)> change; // gives the target to reach
    } cases[] = {
        {"the target moved",
         [](Transform& goal, Scene&) {
             goal.setPosition({0, 0, 12});
             return &goal;
         }},
        {"what it hangs under moved",
         [](Transform& goal, Scene&) {
             goal.parent()->setPosition({0, 0, -138});
             return &goal;
         }},
        {"another target given",
         [](Transform&, Scene& s) {
             SceneObject& other = s.createObject("Other");
             other.transform().setPosition({0, 0, 12});
             return &other.transform();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld w;
        SceneObject* rival = stripWithARival(w);
        ASSERT_NE(rival, nullptr);
        auto* brain = rival->getComponent<MyEnemy>();
        Transform& goal = w.scene().findWithTag("AiTarget")->transform();
        goal.setParent(&w.scene().createObject("Finish").transform());
        brain->StartRace();
        w.runSeconds(0.5);
        ASSERT_EQ(brain->state, MyEnemy::States::Chase);
        ASSERT_GT(brain->targetDistance, 100.0f);
        Transform* target = c.change(goal, w.scene());
        brain->currentTarget.reset(target);
        w.runSeconds(4.0);
        EXPECT_EQ(brain->state, MyEnemy::States::Idle);
        EXPECT_LE(glm::distance(rival->transform().position(), target->position()), 2.5f);
    }
}

TEST_F(RivalContacts, APassiveRivalStartsTheMomentItIsEnabled) {
    auto* brain = rival->getComponent<MyEnemy>();
    rival->setActive(false);
    brain->mood = MyEnemy::Mood::Passive;
    rival->setActive(true);
    EXPECT_EQ(brain->state, MyEnemy::States::Chase);
    brain->mood = MyEnemy::Mood::Dead;
    rival->setActive(false);
    EXPECT_EQ(brain->mood, MyEnemy::Mood::Dead); // Dead survives a disable
}

TEST_F(RivalContacts, SpawnerCommandsSkipEntriesWithoutABrain) {
    SceneObject& plain = w.scene().createObject("NotARival");
    SceneObject& holder = w.scene().createObject("Spawner");
    auto* sp = holder.addComponent<EnemySpwaner>();
    sp->enemyClone = {Ref<SceneObject>(&plain), Ref<SceneObject>(rival)};
    sp->EnemyRaceStart();
    EXPECT_EQ(rival->getComponent<MyEnemy>()->state, MyEnemy::States::Chase);
    w.scene().destroy(plain);
    w.frames(1);
    sp->GameOver(); // a destroyed entry is skipped too
    EXPECT_TRUE(rival->getComponent<MyEnemy>()->dead);
}

} // namespace
} // namespace hr
