// The progress keys and the director's clock text.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "race/PlayerPrefsManager.h"
#include "race/TimeDisplay.h"

namespace hr {
namespace {

TEST(ProgressStore, AbsentKeysReadAsTheirDefaults) {
    MemoryPrefs p;
    EXPECT_EQ(PlayerPrefsManager::CoinPrefGet(p), 0);
    EXPECT_EQ(PlayerPrefsManager::UnlockedLevel(p), 0);
    EXPECT_EQ(p.getInt(PrefKeys::kCurrentPlayerSelect, 0), 0);
    EXPECT_EQ(p.getFloat(PrefKeys::kVolume, 0.0f), 0.0f);
    EXPECT_EQ(PlayerPrefsManager::timePrefGet(p), 0.0f);
}

TEST(ProgressStore, CoinsAddAndUnlockOverwrites) {
    MemoryPrefs p;
    PlayerPrefsManager::CoinPrefSet(p, 30);
    PlayerPrefsManager::CoinPrefSet(p, -50);
    EXPECT_EQ(PlayerPrefsManager::CoinPrefGet(p), -20); // no floor at zero
    PlayerPrefsManager::setUnlockedLevel(p, 5);
    PlayerPrefsManager::setUnlockedLevel(p, 2);
    EXPECT_EQ(PlayerPrefsManager::UnlockedLevel(p), 2);
    PlayerPrefsManager::timeprefset(p, 1.5f);
    PlayerPrefsManager::timeprefset(p, 1.5f);
    EXPECT_FLOAT_EQ(PlayerPrefsManager::timePrefGet(p), 3.0f);
}

// The level index and the sound settings' first-load flag live as long as the app: scene loads
// keep them, and an app start (an engine starting) begins from level 0 and a first load.
TEST(ProgressStore, TheAppStateLastsForTheAppAndStartsFresh) {
    MemoryPrefs prefs;
    Engine first(EngineServices{nullptr, &prefs, nullptr, HR_SOURCE_CONTENT_DIR, 1});
    PlayerPrefsManager::setCurrentLevel(7);
    GlobelScript::first_timeLoad = false;
    EXPECT_EQ(AppState::process().currentLevel, 7) << "one object holds both";
    EXPECT_FALSE(AppState::process().firstTimeLoad);
    Engine next(EngineServices{nullptr, &prefs, nullptr, HR_SOURCE_CONTENT_DIR, 1});
    EXPECT_EQ(PlayerPrefsManager::CurrentLevel(), 0);
    EXPECT_TRUE(GlobelScript::first_timeLoad);
}

TEST(TimeDisplay, RoundsHalvesToEvenAndCarriesSixty) {
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{65.4f, "01:05"}, {59.6f, "01:00"}, {0.0f, "00:00"},   {0.5f, "00:00"},
                 {1.5f, "00:02"},  {2.5f, "00:02"},  {119.5f, "02:00"}, {600.0f, "10:00"}};
    for (auto& c : cases)
        EXPECT_EQ(formatRaceTime(c.seconds), c.text) << c.seconds;
}

// The label is written only when the shown time changes, but always shows the clock: a time
// that rounds to another second, another label, or a label someone else wrote over gets the text.
TEST(TimeDisplay, AClockLabelAlwaysShowsTheClock) {
    Text first, second;
    RaceClockLabel label;
    struct Step {
        Text* text;
        const char* overwrite; // written into the label before the step, when set
        float seconds;
        const char* want;
    } steps[] = {
        {&first, nullptr, 65.2f, "01:05"},  {&first, nullptr, 65.4f, "01:05"},
        {&first, nullptr, 65.6f, "01:06"},  {&first, "PAUSED", 65.6f, "01:06"},
        {&second, nullptr, 65.6f, "01:06"}, {&first, nullptr, 0.4f, "00:00"},
    };
    for (const Step& s : steps) {
        if (s.overwrite) s.text->text = s.overwrite;
        label.show(*s.text, s.seconds);
        EXPECT_EQ(s.text->text, s.want) << s.seconds;
    }
}

} // namespace
} // namespace hr
