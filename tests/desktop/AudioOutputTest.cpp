// Sound through SDL2_mixer on SDL's dummy driver (no device needed): voices start, change volume,
// stop and finish; muting silences every voice without stopping it; ids the output does not know
// (voices that ended, or that never were) are taken in stride.
#ifdef HR_HAS_DESKTOP
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "desktop/DesktopAudio.h"
#include "platform/AudioClip.h"
#include "support/TestWorld.h"

namespace hr::desktop {
namespace {

struct DummyAudio : ::testing::Test {
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = std::make_unique<DesktopAudio>(message);
        // The mixer library is opened when the sound starts; it is installed with the build's own
        // packages, so not finding it or one of its functions is a fault, not a machine without sound.
        ASSERT_EQ(message.find("SDL2_mixer"), std::string::npos) << message;
        if (!audio->active()) GTEST_SKIP() << "SDL's dummy audio driver is not available: " << message;
        clip = AudioClip::load(world.engine->resources(), "sounds/jump");
    }
    void TearDown() override {
        audio.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    VoiceStart voice(bool loop, float volume = 1.0f) {
        VoiceStart v;
        v.voice = audio->newVoiceId();
        v.clip = clip;
        v.volume = volume;
        v.loop = loop;
        return v;
    }
    test::TestWorld world;
    std::string message;
    std::unique_ptr<DesktopAudio> audio;
    std::shared_ptr<AudioClip> clip;
};

TEST_F(DummyAudio, VoicesPlayAtTheirVolumeAndStop) {
    VoiceStart music = voice(true, 0.5f), hit = voice(false, 1.0f);
    audio->play(music);
    audio->oneShot(hit);
    EXPECT_EQ(audio->channelsPlaying(), 2);
    EXPECT_EQ(audio->mixerVolume(music.voice), 64);
    EXPECT_EQ(audio->mixerVolume(hit.voice), 128);
    audio->setVolume(music.voice, 0.25f);
    EXPECT_EQ(audio->mixerVolume(music.voice), 32);
    audio->setPaused(music.voice, true);
    audio->setPaused(music.voice, false);
    audio->stop(music.voice);
    EXPECT_EQ(audio->mixerVolume(music.voice), -1);
    EXPECT_EQ(audio->channelsPlaying(), 1);
}

TEST_F(DummyAudio, MutingSilencesWithoutStopping) {
    VoiceStart music = voice(true, 0.8f);
    audio->play(music);
    audio->setMuted(true);
    EXPECT_EQ(audio->mixerVolume(music.voice), 0);
    VoiceStart late = voice(false, 1.0f);
    audio->oneShot(late); // started during the mute: silent too
    EXPECT_EQ(audio->mixerVolume(late.voice), 0);
    audio->setVolume(music.voice, 0.5f);
    EXPECT_EQ(audio->mixerVolume(music.voice), 0);
    audio->setMuted(false);
    EXPECT_EQ(audio->mixerVolume(music.voice), 64);
    EXPECT_EQ(audio->channelsPlaying(), 2);
}

TEST_F(DummyAudio, UnknownVoicesAreHarmless) {
    audio->stop(12345);
    audio->setVolume(12345, 0.3f);
    audio->setPaused(12345, true);
    audio->setPitch(12345, 2.0f);
    VoiceStart v = voice(false);
    audio->oneShot(v);
    audio->stop(v.voice);
    audio->stop(v.voice); // twice
    EXPECT_EQ(audio->channelsPlaying(), 0);
    // A voice without a clip plays nothing.
    VoiceStart empty;
    empty.voice = audio->newVoiceId();
    audio->play(empty);
    EXPECT_EQ(audio->channelsPlaying(), 0);
}

} // namespace
} // namespace hr::desktop
#endif
