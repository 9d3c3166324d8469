// What the player meets on the real gameplay scene besides the race itself: coins picked up on the
// opening straight, the fight music when rivals run close, and the panels' button sounds.
#include <gtest/gtest.h>

#include "effects/SliderEnabler.h"
#include "locomotion/MyBaseController.h"
#include "platform/AudioOutput.h"
#include "platform/AudioSource.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "race/CoinPickup.h"
#include "race/GameManager.h"
#include "race/GamePlaySounds.h"
#include "race/PlayerPrefsManager.h"
#include "session/Autopilot.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

struct RaceFeedback : ::testing::Test {
    test::TestWorld w;
    void SetUp() override {
        GlobelScript::first_timeLoad = false; // a run that came through the menu
        w.prefs.setFloat(PrefKeys::kVolume, 0.6f);
        w.prefs.setFloat(PrefKeys::kVfxVolume, 1.0f);
        w.prefs.setInt(PrefKeys::kCoin, 40);
        w.prefs.setInt(PrefKeys::kFirstTime, 1); // the wallet's starting grant is long paid
        PlayerPrefsManager::setCurrentLevel(0);
        w.engine->scenes().loadNow("GamePlay");
    }
    void TearDown() override { PlayerPrefsManager::setCurrentLevel(0); }
    RecordingAudioOutput& rec() { return dynamic_cast<RecordingAudioOutput&>(w.engine->audio()); }
    void click(const char* path) {
        SceneObject* o = w.scene().find(path);
        ASSERT_NE(o, nullptr) << path;
        o->getComponent<Button>()->click();
    }
};

TEST_F(RaceFeedback, TheHorsePicksUpCoinsOnTheOpeningStraightAndTheHudShowsThem) {
    Text* label = w.scene().find("Canvas/HUD/CoinText")->getComponent<Text>();
    w.frames(1);
    EXPECT_EQ(label->text, "40");
    // The first collectable stands on the horse's line; the other two beside it, where a rival
    // starting next to them may take them first (and pays nothing).
    Ref<SceneObject> onLine(w.scene().find("Collectable1"));
    ASSERT_TRUE(onLine && onLine->getComponent<CoinPickup>());
    Autopilot pilot(*w.engine, {}); // rides the racing line as a player would
    for (int f = 0; f < 14 * 60; ++f) {
        pilot.beforeFrame();
        w.frames(1);
    }
    EXPECT_FALSE(onLine); // taken
    int gained = w.prefs.getInt(PrefKeys::kCoin) - 40;
    EXPECT_GE(gained, 5);
    EXPECT_LE(gained, 15);
    EXPECT_EQ(gained % 5, 0);
    EXPECT_EQ(label->text, std::to_string(40 + gained));
}

TEST_F(RaceFeedback, RivalsCloseToTheHorseBringTheFightMusicAtTheMusicsLevel) {
    w.runSeconds(7.0); // released together: the field is around the horse
    Transform* zoneAt = GameManager::inst->horseController->transform().find("FightZone");
    ASSERT_NE(zoneAt, nullptr);
    SceneObject* zone = &zoneAt->sceneObject();
    auto* fight = zone->getComponent<SliderEnabler>();
    ASSERT_NE(fight, nullptr);
    EXPECT_GT(fight->inside(), 0u);
    EXPECT_EQ(rec().playsOf("sounds/fight_1").size(), 1u);
    float music = GamePlaySounds::instance->backMusic->volume();
    w.runSeconds(1.5);
    auto* source = zone->getComponent<AudioSource>();
    if (fight->inside() > 0) {
        EXPECT_NEAR(source->volume(), music, 1e-4f); // faded in, no louder than the music
    }
    EXPECT_LE(source->volume(), music + 1e-4f);
}

TEST_F(RaceFeedback, PanelButtonsSoundAsTheyOpenAndClose) {
    w.runSeconds(7.0);
    rec().clear();
    click("Canvas/HUD/PauseButton");
    EXPECT_EQ(rec().playsOf("sounds/button_open").size(), 1u);
    EXPECT_EQ(rec().playsOf("sounds/button_close").size(), 0u);
    click("Canvas/PausePanel/ResumeButton");
    EXPECT_EQ(rec().playsOf("sounds/button_close").size(), 1u);
}

} // namespace
} // namespace hr
