// The player's horse meeting the track on the real gameplay scene: the finish's slow motion and
// the completion 5 s of game time later that halts the horse and the rivals, the hurdle tags and
// what each costs, and the water sounds.
#include <gtest/gtest.h>

#include "locomotion/HorseController.h"
#include "locomotion/MyBaseController.h"
#include "platform/AudioOutput.h"
#include "platform/Collider.h"
#include "platform/NavObstacle.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "rivals/HorseActions.h"
#include "rivals/HorseInteractions.h"
#include "rivals/MyEnemy.h"
#include "support/TestWorld.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

struct TrackContacts : ::testing::Test {
    test::TestWorld w;
    HorseInteractions* contacts = nullptr;
    int made = 0;

    void SetUp() override { start(0); }
    void start(int horseIndex) {
        w.prefs.setInt(PrefKeys::kCurrentPlayerSelect, horseIndex);
        PlayerPrefsManager::setCurrentLevel(0);
        w.engine->scenes().loadNow("GamePlay");
        w.runSeconds(6.0); // spawned, counted down, released
        ASSERT_TRUE(GameManager::inst && GameManager::inst->horseController);
        GameManager::inst->timeleft = 1000.0f; // the clock plays no part here
        contacts = horse().getComponent<HorseInteractions>();
        rec().clear();
    }
    void TearDown() override { PlayerPrefsManager::setCurrentLevel(0); }

    SceneObject& horse() { return GameManager::inst->horseController->sceneObject(); }
    RecordingAudioOutput& rec() { return dynamic_cast<RecordingAudioOutput&>(w.engine->audio()); }
    size_t plays(const char* clip) { return rec().playsOf(std::string("sounds/") + clip).size(); }

    // A trigger far below the track (so only the hook under test sees it), under a parent that
    // carries a navigation obstacle, with a capsule collider and `pieces` loose trigger pieces.
    Collider& trigger(const std::string& tag, int pieces = 0) {
        SceneObject& parent = w.scene().createObject("Post" + std::to_string(made++));
        parent.transform().setPosition({0, -200.0f - 10.0f * made, 0});
        parent.addComponent<NavObstacle>();
        SceneObject& o = w.scene().createObject(tag, &parent.transform());
        o.setTag(tag);
        auto* box = o.addComponent<BoxCollider>();
        box->setIsTrigger(true);
        o.addComponent<CapsuleCollider>();
        for (int i = 0; i < pieces; ++i) {
            SceneObject& p = w.scene().createObject("Piece", &o.transform());
            p.addComponent<BoxCollider>()->setIsTrigger(true);
        }
        return *box;
    }
    std::vector<MyEnemy*> rivals() {
        std::vector<MyEnemy*> out;
        for (auto& r : EnemySpwaner::inst->enemyClone)
            if (r) out.push_back(r->getComponent<MyEnemy>());
        return out;
    }
};

TEST_F(TrackContacts, FinishRunsAtHalfSpeedThenCompletesFiveGameSecondsLaterHaltingEveryone) {
    ASSERT_NE(contacts, nullptr);
    GameManager& gm = *GameManager::inst;
    ASSERT_FALSE(rivals().empty());
    Collider& finish = trigger("Finish");
    contacts->onTriggerEnter(finish);
    EXPECT_FLOAT_EQ(w.clock().timeScale(), 0.5f);
    EXPECT_FALSE(gm.controls->activeSelf());
    EXPECT_FALSE(finish.enabled());
    EXPECT_FALSE(contacts->check);
    // A second finish trigger changes nothing: only the first crossing counts.
    Collider& second = trigger("Finish");
    contacts->onTriggerEnter(second);
    EXPECT_TRUE(second.enabled());

    // 5 s of game time at half speed: 10 s of real time.
    w.runSeconds(9.8);
    EXPECT_FALSE(gm.levelCompletePanel->activeSelf());
    EXPECT_FLOAT_EQ(w.clock().timeScale(), 0.5f);
    EXPECT_FALSE(gm.horseController->dead);
    for (MyEnemy* r : rivals())
        EXPECT_FALSE(r->dead);
    EXPECT_EQ(plays("music_level_complete"), 0u);

    w.runSeconds(0.4);
    EXPECT_TRUE(gm.levelCompletePanel->activeSelf());
    EXPECT_FLOAT_EQ(w.clock().timeScale(), 1.0f);
    EXPECT_TRUE(gm.horseController->dead);
    for (MyEnemy* r : rivals())
        EXPECT_TRUE(r->dead) << r->sceneObject().name();
    EXPECT_EQ(plays("music_level_complete"), 1u);
    w.runSeconds(12.0);
    EXPECT_EQ(plays("music_level_complete"), 1u); // completed once
}

TEST_F(TrackContacts, EveryHurdleTagButTheFreeOneCostsOnePointAndAllBreak) {
    ASSERT_NE(contacts, nullptr);
    HealthManager* health = horse().getComponent<HealthManager>();
    ASSERT_NE(health, nullptr);
    struct Case {
        const char* tag;
        int cost;
    } cases[] = {
        {"singlehurdle", 1}, {"hurdle", 0}, {"doublehurdle", 1}, {"hurdleinstantiate", 1}, {"Untagged", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Collider& h = trigger(c.tag, 2);
        int before = health->currentHealth;
        size_t breaks = plays("barrier_break");
        contacts->onTriggerEnter(h);
        EXPECT_EQ(before - health->currentHealth, c.cost);
        bool isHurdle = c.tag != std::string("Untagged");
        EXPECT_EQ(plays("barrier_break") - breaks, isHurdle ? 2u : 0u);
        EXPECT_EQ(h.sceneObject().getComponent<CapsuleCollider>()->enabled(), !isHurdle);
        EXPECT_EQ(h.transform().parent()->sceneObject().getComponent<NavObstacle>()->enabled(), !isHurdle);
        for (Transform* piece : h.transform().children()) {
            EXPECT_EQ(piece->sceneObject().getComponent<RigidBody>() != nullptr, isHurdle);
            EXPECT_EQ(piece->sceneObject().getComponent<BoxCollider>()->isTrigger(), !isHurdle);
        }
    }
}

TEST_F(TrackContacts, WaterSplashesOnEntryAndSoundsAgainOnExit) {
    ASSERT_NE(contacts, nullptr);
    Collider& water = trigger("Water");
    contacts->onTriggerEnter(water);
    EXPECT_EQ(plays("water_splash"), 1u);
    EXPECT_EQ(plays("water_splash_exit"), 0u);
    contacts->onTriggerExit(water);
    EXPECT_EQ(plays("water_splash"), 1u);
    EXPECT_EQ(plays("water_splash_exit"), 1u);
    // Leaving anything else is silent.
    contacts->onTriggerExit(trigger("hurdle"));
    EXPECT_EQ(plays("water_splash_exit"), 1u);
}

TEST_F(TrackContacts, ABrokenHurdleFreesItsHeldPieceAndPushesItAlongTheHorse) {
    ASSERT_NE(contacts, nullptr);
    // One piece always gets the configured push (the horse template's force mode and strength),
    // on the resting body the level gave it, now dynamic and under gravity.
    Collider& h = trigger("singlehurdle", 1);
    SceneObject& piece = h.transform().child(0)->sceneObject();
    piece.getComponent<BoxCollider>()->setIsTrigger(false);
    auto* held = piece.addComponent<RigidBody>();
    held->setMass(20.0f);
    held->setIsKinematic(true);
    held->useGravity = false;
    w.frames(1);
    contacts->onTriggerEnter(h);
    w.frames(1);
    ASSERT_EQ(piece.components().size(), 2u); // no second body
    EXPECT_FALSE(held->isKinematic());
    EXPECT_TRUE(held->useGravity);
    ASSERT_EQ(contacts->force, ForceMode::Impulse);
    glm::vec3 fwd = horse().transform().forward();
    EXPECT_GT(contacts->forcevalue, 0.0f);
    EXPECT_NEAR(glm::dot(held->velocity(), fwd), contacts->forcevalue / held->mass(), 0.2f);
}

float runSpeed(test::TestWorld& w, SceneObject& horse, double seconds) {
    w.runSeconds(seconds);
    glm::vec3 v = horse.getComponent<RigidBody>()->velocity();
    return glm::length(glm::vec2(v.x, v.z));
}

// Horse 1 carries the water-drag form: at full run it slows in water and picks up again after.
TEST_F(TrackContacts, TheWaterHorseSlowsInWaterAndRecoversAfter) {
    struct Case {
        int horse;
        bool slows;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horse);
        w.engine->scenes().loadNow("MainMenu");
        start(c.horse);
        HorseContacts* form = horse().getComponent<HorseActions>();
        if (!form) form = horse().getComponent<HorseInteractions>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(horse().getComponent<HorseActions>() != nullptr, c.slows);
        w.input().setButton("Run", true);
        float dry = runSpeed(w, horse(), 1.0);
        Collider& water = trigger("Water");
        form->onTriggerEnter(water);
        float wet = runSpeed(w, horse(), 1.0);
        form->onTriggerExit(water);
        float after = runSpeed(w, horse(), 1.0);
        w.input().setButton("Run", false);
        EXPECT_GT(dry, 14.0f);
        if (c.slows) {
            EXPECT_LT(wet, 0.75f * dry);
            EXPECT_FLOAT_EQ(horse().getComponent<RigidBody>()->drag, 1.0f);
        } else {
            EXPECT_NEAR(wet, dry, 0.3f);
        }
        EXPECT_NEAR(after, dry, 0.5f);
    }
}

// What scene data may now reach: the tilt controller named on the track contacts, and the
// queries (const operations) bound like any other operation.
TEST(TrackContactsFields, SceneDataNamesTheTiltControllerAndBindsTheQueries) {
    test::TestWorld w;
    test::buildScene(w, R"([
        {"name": "Horse", "components": [{"type": "HorseController"},
            {"type": "HorseInteractions", "horseController": {"ref": "Other"}}]},
        {"name": "Other", "components": [{"type": "HorseController"}, {"type": "MyEnemy"}, {"type": "MyEnemyOld"}]},
        {"name": "Wallet", "components": [{"type": "TotalCurrency"}]}])");
    w.frames(1);
    auto* hi = test::componentOn<HorseInteractions>(w, "Horse");
    ASSERT_TRUE(hi && hi->horseController);
    EXPECT_EQ(&hi->horseController->sceneObject(), w.scene().find("Other")); // not replaced by its own
    struct Case {
        const char* object;
        const char* type;
        const char* op;
    } cases[] = {{"Other", "MyEnemy", "GetHeight"},
                 {"Other", "MyEnemyOld", "GetHeight"},
                 {"Wallet", "TotalCurrency", "getCurrencyCount"}};
    for (const Case& c : cases) {
        Component* comp = w.scene().find(c.object)->getComponentByTypeName(c.type);
        ASSERT_NE(comp, nullptr) << c.type;
        EXPECT_TRUE(test::invoke(*comp, c.op)) << c.type << "." << c.op;
    }
}

} // namespace
} // namespace hr
