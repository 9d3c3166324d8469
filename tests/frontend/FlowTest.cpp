// One run of the game from the splash as a player goes: notice, menu, level, race, and home again.
#include "MenuWorld.h"
#include "platform/AudioSource.h"
#include "race/GameManager.h"

namespace hr {
namespace {

struct Flow : test::MenuWorld {};

TEST_F(Flow, SplashToRaceAndHomeKeepsCoinsAndVolumes) {
    w.engine->scenes().loadNow("Splash");
    ASSERT_TRUE(click("Canvas/Notice/OkButton"));
    w.frames(2);
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_EQ(coins(), 100);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("Volume"), 1.0f);

    ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
    component<Slider>("Canvas/SettingsPanel/MusicSlider")->setValue(0.25f);
    ASSERT_TRUE(click("Canvas/SettingsPanel/CloseButton"));
    ASSERT_TRUE(click("Canvas/MainPanel/PlayButton"));
    ASSERT_TRUE(click("Canvas/LevelPanel/Levels/Level1"));
    ASSERT_TRUE(click("Canvas/LevelPanel/PlayButton"));
    w.runSeconds(10.2);
    ASSERT_EQ(sceneName(), "GamePlay");
    EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), 0);

    w.runSeconds(1);
    ASSERT_TRUE(GameManager::inst);
    GameManager::inst->Home();
    w.runSeconds(4.2);
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_EQ(coins(), 100); // the starting grant is not paid twice
    EXPECT_FLOAT_EQ(component<Slider>("Canvas/SettingsPanel/MusicSlider")->value(), 0.25f);
    EXPECT_FLOAT_EQ(component<AudioSource>("Sounds/Music")->volume(), 0.25f);
    EXPECT_EQ(component<Text>("Canvas/Wallet/CoinText")->text, "100");
    EXPECT_EQ(w.prefs.getInt("privacy", 0), 1);
}

} // namespace
} // namespace hr
