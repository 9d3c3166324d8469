// The menu's sound settings: the first start of a run resets both volumes to the sliders'
// maximum, later starts restore the stored ones; slider listeners; the click sounds.
#include "frontend/SounManager.h"
#include "frontend/TotalCurrency.h"

#include <set>

#include "MenuWorld.h"
#include "platform/AudioOutput.h"
#include "platform/Random.h"

namespace hr {
namespace {

struct Sound : test::MenuWorld {
    Slider* music() { return component<Slider>("Canvas/SettingsPanel/MusicSlider"); }
    Slider* effects() { return component<Slider>("Canvas/SettingsPanel/EffectsSlider"); }
    AudioSource* musicSource() { return component<AudioSource>("Sounds/Music"); }
    AudioSource* clickSource() { return component<AudioSource>("Sounds/Clicks"); }
    RecordingAudioOutput& audio() { return dynamic_cast<RecordingAudioOutput&>(w.engine->audio()); }
};

TEST_F(Sound, FirstStartOfARunResetsToTheMaximumLaterStartsRestore) {
    // Quiet values from an earlier run of the game.
    w.prefs.setFloat("Volume", 0.2f);
    w.prefs.setFloat("VfxVolume", 0.1f);
    open("MainMenu");
    EXPECT_FALSE(GlobelScript::first_timeLoad);
    EXPECT_FLOAT_EQ(music()->value(), music()->maxValue);
    EXPECT_FLOAT_EQ(effects()->value(), effects()->maxValue);
    EXPECT_FLOAT_EQ(musicSource()->volume(), 1.0f);
    EXPECT_FLOAT_EQ(clickSource()->volume(), 1.0f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("Volume"), 1.0f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("VfxVolume"), 1.0f);

    // The player turns the music down; it is stored and heard in the same frame.
    ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
    music()->setValue(0.3f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("Volume"), 0.3f);
    EXPECT_FLOAT_EQ(musicSource()->volume(), 0.3f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("VfxVolume"), 1.0f);
    EXPECT_FLOAT_EQ(clickSource()->volume(), 1.0f);
    w.prefs.setFloat("VfxVolume", 0.6f); // as if changed elsewhere in the run

    // Back in the menu later in the same run: the stored values come back.
    open("MainMenu");
    EXPECT_FLOAT_EQ(music()->value(), 0.3f);
    EXPECT_FLOAT_EQ(musicSource()->volume(), 0.3f);
    EXPECT_FLOAT_EQ(effects()->value(), 0.6f);
    EXPECT_FLOAT_EQ(clickSource()->volume(), 0.6f);

    // Erased during the run: both come back at 0.
    w.prefs.deleteAll();
    open("MainMenu");
    EXPECT_FLOAT_EQ(music()->value(), 0.0f);
    EXPECT_FLOAT_EQ(musicSource()->volume(), 0.0f);
    EXPECT_FLOAT_EQ(clickSource()->volume(), 0.0f);
}

TEST_F(Sound, ARestoredValueIsHeldInTheSlidersRange) {
    GlobelScript::first_timeLoad = false;
    w.prefs.setFloat("Volume", 7.0f);
    open("MainMenu");
    EXPECT_FLOAT_EQ(music()->value(), 1.0f);
    EXPECT_FLOAT_EQ(musicSource()->volume(), 1.0f);
}

TEST_F(Sound, RunTimeListenersGoOnDisableSceneBindingsStay) {
    w.prefs.setInt("firsttime", 1);
    GlobelScript::first_timeLoad = false; // a later start: the stored 0 leaves the slider where it is
    w.engine->newScene("Sliders");
    SceneObject& sliderObj = w.scene().createObject("Music");
    auto* slider = sliderObj.addComponent<Slider>();
    SceneObject& label = w.scene().createObject("Wallet");
    auto* wallet = label.addComponent<TotalCurrency>();
    // A binding of the scene data: every change also adds a coin through the wallet.
    EventBinding b;
    b.target.reset(&label);
    b.component = "TotalCurrency";
    b.method = "AddCurrency";
    b.arg = 1;
    slider->onValueChanged.bindings.push_back(b);
    SceneObject& sounds = w.scene().createObject("Sounds");
    sounds.setActive(false);
    auto* sm = sounds.addComponent<SounManager>();
    sm->volume_bgMusic_slider.reset(slider);
    auto* source = sounds.addComponent<AudioSource>();
    sm->main_menuSound.reset(source);
    int outsider = slider->onValueChanged.addListener([](float) {});
    sounds.setActive(true);
    w.frames(1);
    EXPECT_EQ(wallet->getCurrencyCount(), 0);

    EXPECT_EQ(slider->onValueChanged.listenerCount(), 2u);
    slider->setValue(0.4f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("Volume"), 0.4f);
    EXPECT_EQ(coins(), 1);

    sounds.setActive(false);
    EXPECT_EQ(slider->onValueChanged.listenerCount(), 0u); // every run-time listener, not only ours
    EXPECT_EQ(slider->onValueChanged.bindings.size(), 1u);
    slider->setValue(0.8f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("Volume"), 0.4f);
    EXPECT_EQ(coins(), 2);

    // Enabled again: one listener again, not two.
    sounds.setActive(true);
    EXPECT_EQ(slider->onValueChanged.listenerCount(), 1u);
    slider->setValue(0.5f);
    EXPECT_FLOAT_EQ(w.prefs.getFloat("Volume"), 0.5f);
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    slider->onValueChanged.removeListener(outsider); // already gone: harmless
}

TEST_F(Sound, ClicksDrawTheirSoundFromTheRunsRandom) {
    open("MainMenu");
    auto* sm = SounManager::instance.get();
    ASSERT_NE(sm, nullptr);
    ASSERT_EQ(sm->button_clicked.size(), 3u);
    // The same draws from a generator in the same state.
    Random expected = w.engine->random();
    audio().clear();
    for (int i = 0; i < 30; ++i)
        sm->ButtonClick();
    auto plays = audio().plays();
    ASSERT_EQ(plays.size(), 30u);
    std::set<std::string> heard;
    for (auto& p : plays) {
        EXPECT_TRUE(p.oneShot);
        EXPECT_EQ(p.source, "Sounds/Clicks");
        EXPECT_EQ(p.clip, "sounds/click_" + std::to_string(expected.range(0, 3) + 1));
        heard.insert(p.clip);
    }
    EXPECT_EQ(heard.size(), 3u);

    // With one sound, always that one; a menu button plays it.
    sm->button_clicked.resize(1);
    audio().clear();
    ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
    for (int i = 0; i < 5; ++i)
        sm->ButtonClick();
    for (auto& p : audio().plays())
        EXPECT_EQ(p.clip, "sounds/click_1");
    EXPECT_EQ(audio().plays().size(), 6u);
}

} // namespace
} // namespace hr
