// Audio sources through the real engine: what reaches the output and the log, volumes and
// one-shot factors, and how long a clip plays (real time, scaled by the pitch).
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <random>
#include <vector>

#include "audio/AudioFixture.h"
#include "platform/AudioSource.h"
#include "support/EngineWorld.h"

namespace hr {
namespace {

struct AudioSourceTest : ::testing::Test {
    test::TempContent content;
    std::unique_ptr<test::EngineWorld> w;
    std::shared_ptr<AudioClip> beep;     // 0.25 s
    std::shared_ptr<AudioClip> longClip; // 2 s

    void SetUp() override {
        content.clip("beep", 0.25);
        content.clip("long", 2.0);
        w = std::make_unique<test::EngineWorld>(content.root.string());
        beep = AudioClip::load(w->engine->resources(), "sounds/beep");
        longClip = AudioClip::load(w->engine->resources(), "sounds/long");
    }
    RecordingAudioOutput& rec() { return dynamic_cast<RecordingAudioOutput&>(w->engine->audio()); }
    // A source on "Sounds/<name>".
    AudioSource& source(const std::string& name = "Vfx") {
        SceneObject* root = w->scene().find("Sounds");
        if (!root) root = &w->scene().createObject("Sounds");
        return *w->scene().createObject(name, &root->transform()).addComponent<AudioSource>();
    }
    std::string lastAudioLine() {
        const auto& lines = w->engine->log().lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->category == "audio") return it->text;
        return "";
    }
    bool hasEvent(VoiceId voice, AudioVoiceEvent::Kind kind, float value = 0.0f) {
        for (const auto& e : rec().eventsOf(voice))
            if (e.kind == kind && std::abs(e.value - value) < 1e-6f) return true;
        return false;
    }
};

TEST_F(AudioSourceTest, EveryPlayIsRecordedAndLoggedWithGameTimePathAndEffectiveVolume) {
    w->clock().setTimeScale(0.5f);
    w->frames(30); // 0.5 s of real time, 0.25 s of game time
    AudioSource& s = source();
    s.setClip(beep);
    s.setVolume(0.8f);

    s.play();
    EXPECT_EQ(lastAudioLine(), "t=0.250 src=Sounds/Vfx clip=sounds/beep vol=0.800 pitch=1.00");
    s.playOneShot(longClip, 0.5f);
    EXPECT_EQ(lastAudioLine(), "t=0.250 src=Sounds/Vfx clip=sounds/long vol=0.400 pitch=1.00 one-shot");
    s.setLoop(true);
    s.setPitch(1.5f);
    s.play();
    EXPECT_EQ(lastAudioLine(), "t=0.250 src=Sounds/Vfx clip=sounds/beep vol=0.800 pitch=1.50 loop");

    ASSERT_EQ(rec().plays().size(), 3u);
    const AudioPlayRecord& p = rec().plays()[1];
    EXPECT_FLOAT_EQ(p.time, 0.25f);
    EXPECT_EQ(p.source, "Sounds/Vfx");
    EXPECT_EQ(p.clip, "sounds/long");
    EXPECT_FLOAT_EQ(p.effectiveVolume, 0.4f);
    EXPECT_FLOAT_EQ(p.pitch, 1.0f);
    EXPECT_FALSE(p.loop);
    EXPECT_TRUE(p.oneShot);
    EXPECT_TRUE(rec().plays()[2].loop);
    EXPECT_FALSE(rec().plays()[2].oneShot);
    EXPECT_NE(rec().plays()[0].voice, rec().plays()[2].voice);
    EXPECT_EQ(w->engine->log().count("audio"), 3u);

    // Numbers halfway between two printed values round as printf rounds them: ties to even.
    s.setPitch(1.125f);
    s.playOneShotPanned(beep, 1.0f, -0.375f);
    EXPECT_EQ(lastAudioLine(),
              "t=0.250 src=Sounds/Vfx clip=sounds/beep vol=0.800 pitch=1.12 pan=-0.38 one-shot");
}

// The log line's numbers are written by hand for speed; they must read exactly as printf's
// "%.3f" / "%.2f" of the same float would, over ties, signs, tiny and huge values.
TEST_F(AudioSourceTest, LoggedNumbersReadAsTheStandardFixedFormat) {
    auto fixed = [](float v, int decimals) {
        char buf[64];
        auto r =
            std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, decimals);
        return std::string(buf, r.ptr);
    };
    std::vector<std::array<float, 3>> cases = {
        // volume factor, pitch, pan
        {0.0625f, 1.125f, -0.375f}, {0.1875f, 0.625f, 0.125f}, {0.0005f, 0.005f, -0.005f},
        {0.9995f, 9.995f, 0.995f},  {0.0f, -0.004f, -0.001f},  {1.0f, 123456.789f, 1.0f},
        {0.04f, 3.0e15f, -1.0f},    {0.08f, -7.5e30f, 0.3f},   {1e-7f, 1e-30f, -1e-9f},
    };
    std::mt19937 random(19);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f), wide(-50.0f, 50.0f);
    for (int i = 0; i < 2000; ++i)
        cases.push_back({unit(random), wide(random), signedUnit(random)});

    AudioSource& s = source();
    w->frames(7); // a game time that is no round number: 0.11666...
    const std::string t = fixed(w->clock().time(), 3);
    for (const auto& [factor, pitch, pan] : cases) {
        s.setPitch(pitch);
        s.playOneShotPanned(beep, factor, pan);
        std::string want = "t=" + t + " src=Sounds/Vfx clip=sounds/beep vol=" + fixed(factor, 3) +
                           " pitch=" + fixed(pitch, 2) + (pan != 0.0f ? " pan=" + fixed(pan, 2) : "") +
                           " one-shot";
        ASSERT_EQ(lastAudioLine(), want) << "factor " << factor << " pitch " << pitch << " pan " << pan;
    }
}

TEST_F(AudioSourceTest, OneShotPlaysAtTheFactorTimesTheClampedSourceVolume) {
    struct Case {
        float volume, factor;
        bool mute;
        float expected;
    } cases[] = {
        {1.0f, 1.0f, false, 1.0f},  {0.5f, 0.8f, false, 0.4f}, {0.5f, 0.08f, false, 0.04f},
        {1.0f, 0.1f, true, 0.0f},   {2.0f, 0.5f, false, 0.5f}, {-1.0f, 1.0f, false, 0.0f},
        {0.5f, -1.0f, false, 0.0f},
    };
    AudioSource& s = source();
    for (const auto& c : cases) {
        s.setVolume(c.volume);
        s.setMute(c.mute);
        s.playOneShot(beep, c.factor);
        ASSERT_FALSE(rec().plays().empty());
        EXPECT_NEAR(rec().plays().back().effectiveVolume, c.expected, 1e-6f)
            << "volume " << c.volume << " factor " << c.factor << " mute " << c.mute;
    }
    s.setVolume(1.3f);
    EXPECT_EQ(s.volume(), 1.0f); // a fade that adds until it reaches 1 ends
    s.setVolume(-0.2f);
    EXPECT_EQ(s.volume(), 0.0f);
}

TEST_F(AudioSourceTest, VolumeMuteAndPitchChangesReachTheVoicesAlreadyPlaying) {
    AudioSource& s = source();
    s.setClip(longClip);
    s.play();
    s.playOneShot(longClip, 0.5f);
    VoiceId main = rec().plays()[0].voice, shot = rec().plays()[1].voice;

    s.setVolume(0.6f);
    EXPECT_TRUE(hasEvent(main, AudioVoiceEvent::Kind::Volume, 0.6f));
    EXPECT_TRUE(hasEvent(shot, AudioVoiceEvent::Kind::Volume, 0.3f));
    s.setMute(true);
    EXPECT_TRUE(hasEvent(main, AudioVoiceEvent::Kind::Volume, 0.0f));
    EXPECT_TRUE(hasEvent(shot, AudioVoiceEvent::Kind::Volume, 0.0f));
    s.setPitch(1.25f);
    EXPECT_TRUE(hasEvent(main, AudioVoiceEvent::Kind::Pitch, 1.25f));
    EXPECT_TRUE(hasEvent(shot, AudioVoiceEvent::Kind::Pitch, 1.25f));

    // A voice that has run out is no longer addressed.
    s.setClip(beep);
    s.play();
    VoiceId shortMain = rec().plays()[2].voice;
    w->frames(30);
    s.setMute(false);
    s.setVolume(0.9f);
    EXPECT_TRUE(rec().eventsOf(shortMain).empty());
    EXPECT_TRUE(hasEvent(shot, AudioVoiceEvent::Kind::Volume, 0.45f));
}

TEST_F(AudioSourceTest, TheClipPlaysForItsLengthOverThePitchInRealTime) {
    struct Case {
        float pitch, timeScale;
        int framesStillPlaying; // at 1/60 s; one frame more ends a 0.25 s clip
    } cases[] = {
        {1.0f, 1.0f, 14}, {2.0f, 1.0f, 7},
        {0.5f, 1.0f, 29}, {1.0f, 0.0f, 14}, // a paused race does not hold the sound
        {1.0f, 0.5f, 14},                   // nor does slow motion slow it
    };
    for (const auto& c : cases) {
        AudioSource& s = source("P" + std::to_string(c.pitch) + "-" + std::to_string(c.timeScale));
        s.setClip(beep);
        s.setPitch(c.pitch);
        w->clock().setTimeScale(c.timeScale);
        s.play();
        w->frames(c.framesStillPlaying);
        EXPECT_TRUE(s.isPlaying()) << "pitch " << c.pitch << " scale " << c.timeScale;
        w->frames(1);
        EXPECT_FALSE(s.isPlaying()) << "pitch " << c.pitch << " scale " << c.timeScale;
        EXPECT_EQ(s.time(), 0.0f);
        EXPECT_EQ(s.voiceCount(), 0u);
    }
    w->clock().setTimeScale(1.0f);

    // A pitch change part way: 0.1 s played, the remaining 0.15 s of clip take 0.375 s at 0.4.
    AudioSource& s = source("Bend");
    s.setClip(beep);
    s.play();
    w->frames(6);
    EXPECT_NEAR(s.time(), 0.1f, 1e-5f);
    s.setPitch(0.4f);
    w->frames(22);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.1f + 22.0f / 60.0f * 0.4f, 1e-5f);
    w->frames(1);
    EXPECT_FALSE(s.isPlaying());

    // A loop never ends; its position wraps.
    AudioSource& l = source("Loop");
    l.setClip(beep);
    l.setLoop(true);
    l.play();
    w->frames(18);
    EXPECT_TRUE(l.isPlaying());
    EXPECT_NEAR(l.time(), 0.05f, 1e-5f);
}

TEST_F(AudioSourceTest, StopPauseRestartAndDeactivation) {
    AudioSource& s = source();
    s.setClip(beep);

    s.play();
    s.playOneShot(longClip);
    s.stop(); // the one-shots go too
    EXPECT_TRUE(hasEvent(rec().plays()[0].voice, AudioVoiceEvent::Kind::Stop));
    EXPECT_TRUE(hasEvent(rec().plays()[1].voice, AudioVoiceEvent::Kind::Stop));
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.voiceCount(), 0u);

    // Paused, the clip holds its place for as long as it stays paused.
    s.play();
    w->frames(6);
    s.pause();
    EXPECT_FALSE(s.isPlaying());
    w->frames(60);
    EXPECT_NEAR(s.time(), 0.1f, 1e-5f);
    s.unPause();
    EXPECT_TRUE(s.isPlaying());
    w->frames(8);
    EXPECT_TRUE(s.isPlaying());
    w->frames(2);
    EXPECT_FALSE(s.isPlaying());

    // play() restarts from the top and replaces the voice.
    s.play();
    w->frames(6);
    VoiceId first = rec().plays().back().voice;
    s.play();
    EXPECT_TRUE(hasEvent(first, AudioVoiceEvent::Kind::Stop));
    EXPECT_EQ(s.time(), 0.0f);
    // A new clip stops the old one; play() is needed to hear it.
    s.setClip(longClip);
    EXPECT_TRUE(hasEvent(rec().plays().back().voice, AudioVoiceEvent::Kind::Stop));
    EXPECT_FALSE(s.isPlaying());

    // Deactivation stops everything, and an inactive or disabled source plays nothing.
    s.play();
    VoiceId live = rec().plays().back().voice;
    s.sceneObject().setActive(false);
    EXPECT_TRUE(hasEvent(live, AudioVoiceEvent::Kind::Stop));
    size_t before = rec().plays().size();
    s.play();
    s.playOneShot(beep);
    s.sceneObject().setActive(true);
    s.setEnabled(false);
    s.play();
    EXPECT_EQ(rec().plays().size(), before);
    EXPECT_FALSE(s.isPlaying());

    // Play on awake: every enabling plays the clip.
    s.setPlayOnAwake(true);
    s.setEnabled(true);
    ASSERT_EQ(rec().plays().size(), before + 1);
    EXPECT_EQ(rec().plays().back().clip, "sounds/long");
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(AudioSourceTest, ASceneWithoutClipsPlaysNothing) {
    AudioSource& s = source();
    s.play();
    s.playOneShot(nullptr);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(rec().plays().empty());
    EXPECT_EQ(w->engine->log().count("audio"), 0u);
}

// The headless output keeps only its newest records, so a process playing race after race stays
// the same size; the counts and the newest entries survive the bound.
TEST_F(AudioSourceTest, TheRecordsKeepOnlyTheNewestEntries) {
    AudioSource& s = source();
    const size_t cap = RecordingAudioOutput::kDefaultCapacity, n = cap + 10;
    // Each play is told apart by its volume factor: play i at i / n.
    for (size_t i = 0; i < n; ++i)
        s.playOneShot(beep, static_cast<float>(i) / static_cast<float>(n));
    ASSERT_EQ(rec().plays().size(), cap);
    EXPECT_EQ(rec().totalPlays(), n);
    EXPECT_FLOAT_EQ(rec().plays().front().effectiveVolume, 10.0f / static_cast<float>(n));
    EXPECT_FLOAT_EQ(rec().plays().back().effectiveVolume, static_cast<float>(n - 1) / static_cast<float>(n));
    for (size_t i = 0; i < n; ++i)
        s.setVolume(static_cast<float>(i % 2));
    EXPECT_LE(rec().events().size(), cap);

    // Past the bound the oldest records make room for the newest: each must carry its own
    // source and clip, whatever the one it replaced held.
    AudioSource& far = source("AMuchLongerNameThanTheOther");
    far.playOneShot(longClip);
    s.playOneShot(beep);
    far.playOneShot(beep);
    ASSERT_EQ(rec().plays().size(), cap);
    const auto& plays = rec().plays();
    EXPECT_EQ(plays[cap - 3].source, "Sounds/AMuchLongerNameThanTheOther");
    EXPECT_EQ(plays[cap - 3].clip, "sounds/long");
    EXPECT_EQ(plays[cap - 2].source, "Sounds/Vfx");
    EXPECT_EQ(plays[cap - 2].clip, "sounds/beep");
    EXPECT_EQ(plays[cap - 1].source, "Sounds/AMuchLongerNameThanTheOther");
    EXPECT_EQ(plays[cap - 1].clip, "sounds/beep");
}

} // namespace
} // namespace hr
