// The splash scene: the version label, the first-run notice once per store, the menu load.
#include "frontend/Splash.h"

#include "MenuWorld.h"
#include "platform/AppServices.h"

namespace hr {
namespace {

struct SplashScene : test::MenuWorld {};

TEST_F(SplashScene, FirstLaunchShowsTheNoticeAndStoresItBeforeConfirming) {
    w.engine->scenes().loadNow("Splash");
    // Written by the enable hook, before any frame and before the player has pressed anything.
    EXPECT_EQ(w.prefs.getInt("privacy", 0), 1);
    EXPECT_TRUE(shown("Canvas/Notice"));
    EXPECT_FALSE(shown("Canvas/Loading"));
    EXPECT_EQ(component<Text>("Canvas/Version")->text, "V " + AppServices::version());

    // The notice waits for the player however long it takes.
    w.runSeconds(5);
    EXPECT_EQ(sceneName(), "Splash");
    EXPECT_FALSE(w.engine->scenes().hasPending());

    ASSERT_TRUE(click("Canvas/Notice/OkButton"));
    EXPECT_FALSE(shown("Canvas/Notice"));
    // The load is read at once and stops at 0.9: the bar is full, the panel gone, the gate open.
    EXPECT_FLOAT_EQ(component<Image>("Canvas/Loading/Bar")->fillAmount(), 1.0f);
    EXPECT_FALSE(shown("Canvas/Loading"));
    w.frames(1);
    EXPECT_EQ(sceneName(), "MainMenu");
}

TEST_F(SplashScene, LaterLaunchesLoadTheMenuWithoutTheNotice) {
    w.prefs.setInt("privacy", 1);
    w.engine->scenes().loadNow("Splash");
    EXPECT_FALSE(shown("Canvas/Notice"));
    EXPECT_TRUE(w.engine->scenes().hasPending());
    w.frames(1);
    EXPECT_EQ(sceneName(), "MainMenu");
}

TEST_F(SplashScene, LoadsTheMenuJustTheSameWithoutABar) {
    w.prefs.setInt("privacy", 1);
    // The splash object alone, with no bar assigned: the enable hook runs when it is built.
    w.engine->newScene("Splash");
    SceneObject& panel = w.scene().createObject("Loading");
    panel.setActive(false);
    SceneObject& o = w.scene().createObject("Splash");
    o.setActive(false);
    auto* s = o.addComponent<Splash>();
    s->loadingPanel.reset(&panel);
    o.setActive(true);
    EXPECT_FALSE(panel.activeSelf()); // shown while loading, hidden once the gate opens
    w.frames(1);
    EXPECT_EQ(sceneName(), "MainMenu");
}

} // namespace
} // namespace hr
