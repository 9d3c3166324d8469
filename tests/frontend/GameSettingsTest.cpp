// The settings panel's pages through the real menu scene: each button flips its stored choice and
// its own label, stored values (odd ones too) are what the panel shows when it opens, recentring
// takes the device's own reading, the sensitivity slider stores what it shows, and a choice stored
// from outside while the panel is open shows at once.
#include "frontend/GameSettings.h"

#include "MenuWorld.h"
#include "frontend/PlayerSettings.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "race/GhostRider.h"

namespace hr {
namespace {

struct Settings : test::MenuWorld {
    static constexpr const char* kPanel = "Canvas/SettingsPanel/";
    std::string label(const std::string& button) {
        Text* t = component<Text>(kPanel + button + "/Label");
        EXPECT_NE(t, nullptr) << button;
        return t ? t->text : "";
    }
    // The tabs drawn as the open one.
    std::vector<std::string> markedTabs() {
        std::vector<std::string> marked;
        for (const char* tab : {"SoundTab", "ControlsTab", "DisplayTab", "KeysTab"})
            if (shown(std::string(kPanel) + tab + "/Selected")) marked.push_back(tab);
        return marked;
    }
    void openPanel(const char* tab) {
        ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
        ASSERT_TRUE(click(std::string(kPanel) + tab));
        w.frames(1);
    }
};

TEST_F(Settings, EachButtonFlipsItsStoredChoiceAndItsLabel) {
    struct Case {
        const char* tab;
        const char* button;
        const char* key;
        int stored[3]; // after opening, after one press, after a second press
        const char* labels[3];
    } cases[] = {
        {"ControlsTab",
         "ControlsPage/SteeringButton",
         PlayerSettings::kSteering,
         {0, 1, 0},
         {"STEERING: BUTTONS", "STEERING: TILT", "STEERING: BUTTONS"}},
        {"ControlsTab",
         "ControlsPage/RunButton",
         PlayerSettings::kRunMode,
         {0, 1, 0},
         {"RUN: HOLD", "RUN: TOGGLE", "RUN: HOLD"}},
        {"DisplayTab",
         "DisplayPage/CameraButton",
         PlayerSettings::kCamera,
         {0, 1, 0},
         {"CAMERA: CHASE", "CAMERA: FOLLOW", "CAMERA: CHASE"}},
        {"DisplayTab",
         "DisplayPage/GhostButton",
         GhostRider::kSettingKey,
         {1, 0, 1},
         {"GHOST: ON", "GHOST: OFF", "GHOST: ON"}},
        {"DisplayTab",
         "DisplayPage/FilteringButton",
         PlayerSettings::kAnisotropy,
         {0, 1, 4},
         {"FILTERING: AUTO", "FILTERING: OFF", "FILTERING: 4X"}},
        {"DisplayTab",
         "DisplayPage/ResolutionButton",
         PlayerSettings::kRenderScale,
         {0, 100, 75},
         {"RESOLUTION: AUTO", "RESOLUTION: 100%", "RESOLUTION: 75%"}},
        {"DisplayTab",
         "DisplayPage/WindowButton",
         PlayerSettings::kFullscreen,
         {0, 1, 0},
         {"WINDOW", "FULLSCREEN", "WINDOW"}},
    };
    open("MainMenu");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        openPanel(c.tab);
        std::string path = std::string(kPanel) + c.button;
        EXPECT_TRUE(shown(path));
        for (int i = 0; i < 3; ++i) {
            if (i > 0) ASSERT_TRUE(click(path));
            EXPECT_EQ(w.prefs.getInt(c.key, c.stored[0]), c.stored[i]) << "press " << i;
            EXPECT_EQ(label(c.button), c.labels[i]) << "press " << i;
        }
        ASSERT_TRUE(click(std::string(kPanel) + "CloseButton"));
    }
    // FILTERING goes round: 16x, then back to the renderer's own choice.
    openPanel("DisplayTab");
    ASSERT_TRUE(click(std::string(kPanel) + "DisplayPage/FilteringButton"));
    EXPECT_EQ(label("DisplayPage/FilteringButton"), "FILTERING: 16X");
    ASSERT_TRUE(click(std::string(kPanel) + "DisplayPage/FilteringButton"));
    EXPECT_EQ(label("DisplayPage/FilteringButton"), "FILTERING: AUTO");
    // RESOLUTION goes round the same way: 50%, then AUTO.
    ASSERT_TRUE(click(std::string(kPanel) + "DisplayPage/ResolutionButton"));
    EXPECT_EQ(label("DisplayPage/ResolutionButton"), "RESOLUTION: 50%");
    EXPECT_EQ(w.prefs.getInt(PlayerSettings::kRenderScale), 50);
    ASSERT_TRUE(click(std::string(kPanel) + "DisplayPage/ResolutionButton"));
    EXPECT_EQ(label("DisplayPage/ResolutionButton"), "RESOLUTION: AUTO");
}

TEST_F(Settings, TheTabsShowOnePageAtATimeAndThePanelOpensOnSound) {
    using Tabs = std::vector<std::string>;
    open("MainMenu");
    ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
    EXPECT_EQ(markedTabs(), Tabs{"SoundTab"});
    for (const char* tab : {"KeysTab", "ControlsTab", "SoundTab", "DisplayTab"}) {
        ASSERT_TRUE(click(std::string(kPanel) + tab));
        EXPECT_EQ(markedTabs(), Tabs{tab}) << "the tab of the open page is the one marked";
    }
    EXPECT_TRUE(shown(std::string(kPanel) + "DisplayPage"));
    EXPECT_FALSE(shown(std::string(kPanel) + "ControlsPage"));
    EXPECT_FALSE(shown(std::string(kPanel) + "MusicSlider"));
    ASSERT_TRUE(click(std::string(kPanel) + "ControlsTab"));
    EXPECT_TRUE(shown(std::string(kPanel) + "ControlsPage"));
    EXPECT_FALSE(shown(std::string(kPanel) + "DisplayPage"));
    ASSERT_TRUE(click(std::string(kPanel) + "CloseButton"));
    ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
    EXPECT_TRUE(shown(std::string(kPanel) + "MusicSlider"));
    EXPECT_TRUE(shown(std::string(kPanel) + "EffectsSlider"));
    EXPECT_FALSE(shown(std::string(kPanel) + "ControlsPage"));
    EXPECT_EQ(markedTabs(), Tabs{"SoundTab"});
}

TEST_F(Settings, StoredChoicesAreShownAndOddValuesReadAsTheDefaults) {
    w.prefs.setInt(PlayerSettings::kSteering, 1);
    w.prefs.setInt(PlayerSettings::kCamera, 7);       // not a view: the chase camera
    w.prefs.setInt(PlayerSettings::kAnisotropy, 3);   // not a step: the renderer's choice
    w.prefs.setInt(PlayerSettings::kRenderScale, 10); // below every step: the renderer's choice
    w.prefs.setFloat(PlayerSettings::kTiltSensitivity, 40.0f);
    w.prefs.setInt(GhostRider::kSettingKey, 0);
    open("MainMenu");
    openPanel("ControlsTab");
    EXPECT_EQ(label("ControlsPage/SteeringButton"), "STEERING: TILT");
    EXPECT_FLOAT_EQ(component<Slider>(std::string(kPanel) + "ControlsPage/SensitivitySlider")->value(),
                    PlayerSettings::kMaxSensitivity);
    ASSERT_TRUE(click(std::string(kPanel) + "DisplayTab"));
    EXPECT_EQ(label("DisplayPage/CameraButton"), "CAMERA: CHASE");
    EXPECT_EQ(label("DisplayPage/FilteringButton"), "FILTERING: AUTO");
    EXPECT_EQ(label("DisplayPage/GhostButton"), "GHOST: OFF");
    EXPECT_EQ(label("DisplayPage/ResolutionButton"), "RESOLUTION: AUTO");
}

// A choice stored from outside the panel while it is open (F11 switches the window and stores it)
// is what the panel shows from the next frame on.
TEST_F(Settings, AChoiceStoredWhileThePanelIsOpenIsShown) {
    open("MainMenu");
    openPanel("DisplayTab");
    ASSERT_EQ(label("DisplayPage/WindowButton"), "WINDOW");
    w.prefs.setInt(PlayerSettings::kFullscreen, 1);
    w.frames(1);
    EXPECT_EQ(label("DisplayPage/WindowButton"), "FULLSCREEN");
    w.prefs.setInt(PlayerSettings::kFullscreen, 0);
    w.frames(1);
    EXPECT_EQ(label("DisplayPage/WindowButton"), "WINDOW");
}

TEST_F(Settings, SensitivityIsStoredAsShownAndRecentringTakesTheDevicesOwnReading) {
    open("MainMenu");
    openPanel("ControlsTab");
    Slider* s = component<Slider>(std::string(kPanel) + "ControlsPage/SensitivitySlider");
    ASSERT_NE(s, nullptr);
    s->setValue(2.0f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat(PlayerSettings::kTiltSensitivity), 2.0f);

    // The device reads 0.3 g sideways, levelled by no centre yet: the engine sees 0.6.
    w.input().setAcceleration({PlayerSettings::steeringTilt(w.prefs, 0.3f), 0, -1});
    ASSERT_TRUE(click(std::string(kPanel) + "ControlsPage/RecentreButton"));
    EXPECT_FLOAT_EQ(PlayerSettings::tiltCentre(w.prefs), 0.3f);
    EXPECT_EQ(label("ControlsPage/RecentreButton"), "RECENTRE (+0.30)");
    // Held there it now reads level; leaning 0.1 g further reads 0.2 at this sensitivity.
    EXPECT_FLOAT_EQ(PlayerSettings::steeringTilt(w.prefs, 0.3f), 0.0f);
    EXPECT_NEAR(PlayerSettings::steeringTilt(w.prefs, 0.4f), 0.2f, 1e-6);
    // Recentring again from the levelled reading adds to the stored centre.
    w.input().setAcceleration({PlayerSettings::steeringTilt(w.prefs, 0.2f), 0, -1});
    ASSERT_TRUE(click(std::string(kPanel) + "ControlsPage/RecentreButton"));
    EXPECT_FLOAT_EQ(PlayerSettings::tiltCentre(w.prefs), 0.2f);
}

} // namespace
} // namespace hr
