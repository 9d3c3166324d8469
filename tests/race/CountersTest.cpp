// The coin label and the standalone countdown display.
#include <gtest/gtest.h>

#include "locomotion/MyBaseController.h"
#include "platform/AudioOutput.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "platform/Slider.h"
#include "race/CoinManager.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/timer.h"
#include "rivals/MyEnemy.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// The balance is stored before the scene is built, so the label has to show 100 before any AddCoin
// call. Adding 25 must then reach both the label and the stored balance.
TEST(Counters, CoinLabelShowsTheBalanceAndAddCoinStores) {
    test::TestWorld w;
    w.prefs.setInt(PrefKeys::kCoin, 100);
    const char* scene = R"({"objects": [{"name": "Coins", "components": [
        {"type": "Text"}, {"type": "CoinManager", "coinText": {"ref": "Coins"}}]}]})";
    Scene& s = w.scene();
    auto roots = SceneLoader::buildScene(s, nlohmann::json::parse(scene), "inline");
    s.finishBuild(roots);
    auto* label = s.find("Coins")->getComponent<Text>();
    EXPECT_EQ(label->text, "100");
    s.find("Coins")->getComponent<CoinManager>()->AddCoin(25);
    EXPECT_EQ(label->text, "125");
    EXPECT_EQ(PlayerPrefsManager::CoinPrefGet(w.prefs), 125);
}

// With 0.4 s on the clock a single frame can't use up the time, yet the display already reads
// 00:00. The panel follows the displayed value, not the exact remaining time.
TEST(Counters, StandaloneTimerShowsItsFailPanelWhenTheDisplayReadsZero) {
    test::TestWorld w;
    const char* scene = R"({"objects": [
        {"name": "Clock", "components": [{"type": "Text"}, {"type": "timer", "timerText": {"ref": "Clock"},
            "timeleft": 0.4, "failpanel": {"ref": "Fail"}}]},
        {"name": "Fail", "active": false}]})";
    Scene& s = w.scene();
    s.finishBuild(SceneLoader::buildScene(s, nlohmann::json::parse(scene), "inline"));
    w.frames(1);
    EXPECT_EQ(s.find("Clock")->getComponent<Text>()->text, "00:00");
    // find skips inactive objects, and "Fail" starts inactive, so a non-null result means the
    // panel was switched on.
    EXPECT_NE(s.find("Fail"), nullptr);
}

// The health counter of the spawned horse on the real gameplay scene.
struct HealthCounter : ::testing::Test {
    test::TestWorld w;
    HealthManager* hm = nullptr;
    void SetUp() override {
        // Set before loading, because the scene builds its level from this index while it loads.
        PlayerPrefsManager::setCurrentLevel(0);
        w.engine->scenes().loadNow("GamePlay");
        w.runSeconds(6.0); // released: the slider is known
        hm = HealthManager::instance.get();
        ASSERT_NE(hm, nullptr);
        ASSERT_TRUE(hm->healthslider);
        // Drops sounds recorded during the opening, so the tests count only what they cause.
        rec().clear();
    }
    // A reference cast throws std::bad_cast if the engine runs with another audio output, instead
    // of giving null.
    RecordingAudioOutput& rec() { return dynamic_cast<RecordingAudioOutput&>(w.engine->audio()); }
    size_t failMusic() { return rec().playsOf("sounds/music_level_failed").size(); }
    bool failed() { return GameManager::inst->levelFailedPanel->activeSelf(); }
    // True only if at least one rival exists and all of them are dead; null entries and objects
    // without MyEnemy are skipped. An empty list gives false, so it can't pass for a halted field.
    bool rivalsHalted() {
        bool any = false;
        for (auto& r : EnemySpwaner::inst->enemyClone)
            if (auto* b = r ? r->getComponent<MyEnemy>() : nullptr) {
                any = true;
                if (!b->dead) return false;
            }
        return any;
    }
};

TEST_F(HealthCounter, TheLastPointFailsOnceWithMusicAndHaltsHorseAndRivals) {
    // With fewer than two points the loop below would leave no hit that is harmless before the
    // fatal one.
    ASSERT_GE(hm->Health, 2);
    EXPECT_EQ(hm->currentHealth, hm->Health);
    // Takes all but one point: with a Health of 5, four hits leave 1.
    for (int i = 0; i < hm->Health - 1; ++i)
        hm->Demage(1);
    EXPECT_EQ(hm->currentHealth, 1);
    EXPECT_FLOAT_EQ(hm->healthslider->value(), 1.0f);
    EXPECT_FALSE(failed());
    EXPECT_EQ(failMusic(), 0u);
    EXPECT_FALSE(rivalsHalted());
    hm->Demage(1);
    EXPECT_EQ(hm->currentHealth, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(failMusic(), 1u);
    EXPECT_TRUE(GameManager::inst->horseController->dead);
    EXPECT_TRUE(rivalsHalted());
    // The failure also freezes game time.
    EXPECT_EQ(w.clock().timeScale(), 0.0f);
    // At zero the counter only says so.
    hm->Demage(1);
    // The extra hit neither lowers the count nor starts the music again.
    EXPECT_EQ(hm->currentHealth, 0);
    EXPECT_EQ(failMusic(), 1u);
    EXPECT_TRUE(w.engine->log().contains("currenthlth zero"));
}

TEST_F(HealthCounter, AHitCostingMoreThanIsLeftGoesBelowZeroAndFails) {
    // Set directly so that one hit overshoots: 2 - 3 = -1. The counter keeps the negative value
    // while the slider stops at its minimum.
    hm->currentHealth = 2;
    hm->Demage(3);
    EXPECT_EQ(hm->currentHealth, -1);
    EXPECT_FLOAT_EQ(hm->healthslider->value(), hm->healthslider->minValue); // held at its minimum
    EXPECT_TRUE(failed());
    EXPECT_EQ(failMusic(), 1u);
    // A counter already below zero is left alone too: it stays at -1 instead of going to -2, and
    // the failure doesn't repeat.
    hm->Demage(1);
    EXPECT_EQ(hm->currentHealth, -1);
    EXPECT_EQ(failMusic(), 1u);
}

} // namespace
} // namespace hr
