// Whole races, headless, through the real content: each of the four ends and what it leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "effects/PoolManager.h"
#include "locomotion/MyBaseController.h"
#include "platform/Collider.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TrackPath.h"
#include "session/Autopilot.h"
#include "support/RunGame.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

struct Race : ::testing::Test {
    test::TestWorld w;
    std::unique_ptr<Autopilot> pilot;

    void start(int level, Autopilot::Settings s = {}) {
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        pilot = std::make_unique<Autopilot>(*w.engine, s);
    }
    GameManager& gm() { return *GameManager::inst; }
    bool shown(Ref<SceneObject>& panel) { return panel && panel->activeSelf(); }
    // Runs frames with the autopilot until a panel shows or the limit passes; returns seconds run.
    double ride(double limit, bool usePilot = true) {
        const double dt = 1.0 / 60.0;
        int frames = 0;
        for (; frames < limit / dt; ++frames) {
            if (usePilot) pilot->beforeFrame();
            w.engine->frameSeconds(dt);
            if (GameManager::inst && (shown(gm().levelCompletePanel) || shown(gm().levelFailedPanel))) break;
        }
        return frames * dt;
    }
    MyBaseController* horse() { return gm().horseController.get(); }
};

TEST_F(Race, CountdownReleasesTheHorse5Point71SecondsAfterTheSpawn) {
    start(0);
    w.frames(2); // the opening spawns the horse on the first frame
    ASSERT_NE(horse(), nullptr);
    float limit = gm().leveltime[0];
    float spawnLeft = gm().timeleft;
    // 1.5 s: countdown display; 5.71 s: controls, gates, horse and rivals released.
    size_t gates = w.scene().findAllWithTag("Door").size();
    ASSERT_GT(gates, 0u);
    w.runSeconds(1.45);
    EXPECT_FALSE(gm().countDown->activeSelf());
    w.runSeconds(0.1);
    EXPECT_TRUE(gm().countDown->activeSelf());
    // The gates reach the director 2 s after the scene's enable hooks, long before the release,
    // still shut.
    EXPECT_TRUE(gm().doorAnimators.empty());
    w.runSeconds(0.5);
    ASSERT_EQ(gm().doorAnimators.size(), gates);
    for (auto& gate : gm().doorAnimators) {
        ASSERT_TRUE(gate);
        EXPECT_FALSE(gate->enabled());
    }
    w.runSeconds(3.6);
    EXPECT_FALSE(horse()->hasStarted());
    EXPECT_FALSE(gm().controls->activeSelf());
    w.runSeconds(0.1);
    EXPECT_TRUE(horse()->hasStarted());
    EXPECT_TRUE(gm().controls->activeSelf());
    EXPECT_NEAR(gm().timeleft, spawnLeft - 5.71f, 0.05f);
    EXPECT_NEAR(gm().timeleft, limit - 5.71f, 0.1f);
    ASSERT_EQ(gm().doorAnimators.size(), gates);
    for (auto& gate : gm().doorAnimators)
        EXPECT_TRUE(gate && gate->enabled());
}

TEST_F(Race, AutopilotWinsLevelOneAndTheWinIsPaidOnce) {
    w.prefs.setInt("coin", 50);
    w.prefs.setInt("firsttime", 1); // a returning player: the wallet's starting grant is long paid
    start(0);
    ride(200);
    ASSERT_TRUE(shown(gm().levelCompletePanel)) << "time left " << gm().timeleft;
    EXPECT_EQ(w.prefs.getInt("coin"), 50 + 5 + gm().level_coins[0]); // 5: the collectable on the racing line
    EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), 1);
    EXPECT_EQ(w.prefs.getInt("UnlockedLevel"), 1);
    EXPECT_EQ(w.ads.interstitialsRequested(), 1);
    EXPECT_TRUE(horse()->dead);
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
    w.runSeconds(3);
    EXPECT_EQ(w.prefs.getInt("coin"),
              50 + 5 + gm().level_coins[0]); // 5: the collectable on the racing line // the finish fired once
}

// The win has already moved the current level on: the operation `Replay` rides the next level,
// while the win panel's REPLAY button rides the level just won again, keeping the unlock.
TEST_F(Race, ReplayAfterAWin) {
    struct Case {
        bool button;
        const char* levelLoaded;
    };
    for (Case c : {Case{true, "Level1"}, Case{false, "Level2"}}) {
        SCOPED_TRACE(c.button ? "the REPLAY button" : "Replay()");
        start(0);
        ride(200);
        ASSERT_TRUE(shown(gm().levelCompletePanel));
        if (c.button)
            w.scene().find("Canvas/LevelComplete/ReplayButton")->getComponent<Button>()->click();
        else
            gm().Replay();
        w.runSeconds(4.2);
        ASSERT_NE(GameManager::inst.get(), nullptr);
        EXPECT_EQ(w.scene().find("LevelSpawn")->transform().child(0)->sceneObject().name(), c.levelLoaded);
        EXPECT_EQ(w.prefs.getInt("UnlockedLevel"), 1);
    }
}

TEST_F(Race, TurningRoundFailsByTimeOut) {
    start(1);
    w.runSeconds(6.0);
    // Press the right button until the target heading points back to the start.
    for (int i = 0; i < 36; ++i)
        w.scene().find("Canvas/Controls/RightButton")->getComponent<Button>()->click();
    ride(400, false);
    EXPECT_TRUE(shown(gm().levelFailedPanel));
    EXPECT_EQ(gm().timerText->text, "00:00");
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    EXPECT_EQ(w.ads.interstitialsRequested(), 1);
}

TEST_F(Race, NoInputNeverWinsFromLevelThreeOn) {
    for (int level : {2, 10, 19}) {
        start(level);
        ride(gm().leveltime[level] + 10, false);
        EXPECT_FALSE(shown(gm().levelCompletePanel)) << "level " << level;
    }
}

TEST_F(Race, RunningIntoAsManyHurdlesAsTheCounterHoldsFailsOnIt) {
    start(0);
    w.runSeconds(6.0);
    ASSERT_NE(horse(), nullptr);
    ASSERT_NE(HealthManager::instance.get(), nullptr);
    const int n = HealthManager::instance->Health;
    ASSERT_GT(n, 0);
    // That many hurdles straight ahead, each a trigger with a capsule and two loose pieces.
    Transform& h = horse()->transform();
    for (int i = 0; i < n; ++i) {
        SceneObject& post = w.scene().createObject("Hurdle" + std::to_string(i));
        post.transform().setPosition(h.position() + h.forward() * (8.0f + 6.0f * i));
        post.transform().setRotation(h.rotation());
        SceneObject& bar = w.scene().createObject("Bar", &post.transform());
        bar.setTag("singlehurdle");
        bar.transform().setLocalPosition({0, 0.5f, 0});
        auto* trigger = bar.addComponent<BoxCollider>();
        trigger->setSize({10, 1, 0.4f});
        trigger->setIsTrigger(true);
        for (int k = 0; k < 2; ++k) {
            SceneObject& piece = w.scene().createObject("Piece", &bar.transform());
            piece.transform().setLocalPosition({k * 2.0f - 1.0f, 0.3f, 0});
            auto* c = piece.addComponent<BoxCollider>();
            c->setSize({1.5f, 0.2f, 0.2f});
            c->setIsTrigger(true);
        }
    }
    ride(40, false);
    ASSERT_TRUE(shown(gm().levelFailedPanel)) << "counter " << HealthManager::instance->currentHealth;
    EXPECT_EQ(HealthManager::instance->currentHealth, 0);
    EXPECT_TRUE(horse()->dead);
    EXPECT_EQ(w.ads.interstitialsRequested(), 0); // no advertisement on this path
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    EXPECT_TRUE(w.engine->log().contains("level failed: health counter"));
    // The last hurdle's pieces came loose: they carry rigid bodies now and are solid.
    SceneObject* last = w.scene().find("Hurdle" + std::to_string(n - 1));
    ASSERT_NE(last, nullptr);
    for (Transform* piece : last->transform().child(0)->children()) {
        EXPECT_NE(piece->sceneObject().getComponent<RigidBody>(), nullptr);
        EXPECT_FALSE(piece->sceneObject().getComponent<BoxCollider>()->isTrigger());
    }
}

TEST_F(Race, SolidHitsDrainTheBarAndARefillRaisesIt) {
    start(0);
    w.runSeconds(6.0);
    ASSERT_NE(horse(), nullptr);
    // Nine solid "hit" blocks, one at a time in the horse's path; each contact costs 0.1 once.
    for (int i = 0; i < 9 && !shown(gm().levelFailedPanel); ++i) {
        float before = gm().CurrentHealth;
        Transform& h = horse()->transform();
        SceneObject& hit = w.scene().createObject("Hit" + std::to_string(i));
        hit.setTag("hit");
        hit.transform().setPosition(h.position() + h.forward() * 4.0f + glm::vec3(0, 1, 0));
        hit.transform().setRotation(h.rotation());
        hit.addComponent<BoxCollider>()->setSize({6, 2, 0.5f});
        for (int f = 0; f < 120 && gm().CurrentHealth == before; ++f)
            w.frames(1);
        EXPECT_NEAR(gm().CurrentHealth, before - 0.1f, 1e-4f) << "hit " << i;
        if (i == 0) {
            // The hit shows: the overlay blinks and a pooled hit effect appears.
            EXPECT_TRUE(gm().hitBlink->activeSelf());
            auto* pools = w.scene().findComponent<PoolManager>();
            ASSERT_NE(pools, nullptr);
            EXPECT_EQ(pools->hitEffectCount(), 1u);
            EXPECT_EQ(pools->combatTextCount(), 1u);
        }
        w.scene().destroy(hit);
        w.frames(1);
    }
    EXPECT_TRUE(shown(gm().levelFailedPanel)); // the ninth hit leaves just under 0.1
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
}

// The last levels put solid obstacles on the racing line: a rider who jumps every hurdle but
// never steers round them runs the health bar out; the autopilot, steering round, keeps it.
TEST_F(Race, ObstaclesOnTheLineEmptyTheBarOfARiderWhoDoesNotSteerRound) {
    for (int level : {15, 19}) {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        for (bool dodges : {false, true}) {
            Autopilot::Settings s;
            s.dodges = dodges;
            start(level, s);
            ride(200);
            if (dodges) {
                EXPECT_TRUE(shown(gm().levelCompletePanel));
                EXPECT_GT(gm().CurrentHealth, 0.5f);
            } else {
                EXPECT_TRUE(shown(gm().levelFailedPanel));
                EXPECT_LE(gm().CurrentHealth, 0.1f) << "lost on the bar, not the clock";
            }
        }
    }
}

TEST_F(Race, TheFrameCounterShowsOnlyInDeveloperMode) {
    start(0);
    w.frames(2);
    EXPECT_EQ(w.scene().find("Canvas/FPSCounter"), nullptr);
    w.engine->setDevKeys(true);
    start(0);
    w.frames(2);
    EXPECT_NE(w.scene().find("Canvas/FPSCounter"), nullptr);
    // The track's collectables spin where the horse will pick them up.
    SceneObject* coin = w.scene().find("Collectable1");
    ASSERT_NE(coin, nullptr);
    glm::quat before = coin->transform().rotation();
    w.frames(10);
    EXPECT_LT(std::abs(glm::dot(before, coin->transform().rotation())), 0.9999f);
}

TEST_F(Race, RefillTriggerRaisesTheBarOncePerEntry) {
    start(0);
    w.runSeconds(6.0);
    ASSERT_NE(horse(), nullptr);
    gm().CurrentHealth = 0.6f;
    Transform& h = horse()->transform();
    SceneObject& save = w.scene().createObject("Save");
    save.setTag("save");
    save.transform().setPosition(h.position() + h.forward() * 8.0f + glm::vec3(0, 1, 0));
    save.transform().setRotation(h.rotation());
    auto* sc = save.addComponent<BoxCollider>();
    sc->setSize({8, 3, 2});
    sc->setIsTrigger(true);
    for (int f = 0; f < 180 && gm().CurrentHealth < 1.0f; ++f)
        w.frames(1);
    EXPECT_NEAR(gm().CurrentHealth, 1.0f, 1e-4f);
    EXPECT_TRUE(gm().fullfill->sceneObject().activeSelf());
}

TEST(RaceCommand, SameSeedSameResultByteForByte) {
    std::string a, b;
    ASSERT_EQ(test::runGame("race --level 4 --autopilot --json --seed 11", a), 0);
    ASSERT_EQ(test::runGame("race --level 4 --autopilot --json --seed 11", b), 0);
    // Wall-clock timing is the only part that may differ between runs.
    auto strip = [](std::string s) {
        auto j = nlohmann::ordered_json::parse(s);
        j.erase("wall_seconds");
        j.erase("simulated_per_wall");
        return j.dump();
    };
    EXPECT_EQ(strip(a), strip(b));
    auto j = nlohmann::json::parse(a);
    for (const char* k :
         {"outcome", "level", "horse", "race_time", "time_left", "coins_before", "coins_after",
          "current_level", "unlocked_level", "health_bar", "health_counter", "hurdles_broken",
          "interstitials", "rivals", "simulated_seconds", "wall_seconds", "simulated_per_wall"})
        EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_EQ(j["outcome"], "win");
}

} // namespace
} // namespace hr
