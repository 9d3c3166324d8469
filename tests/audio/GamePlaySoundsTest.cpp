// The race's sound board, loaded from a scene file that names every clip field: starting volumes
// from the sound settings, which clip each race event plays and how loud, and the countdown.
#include <gtest/gtest.h>

#include "audio/AudioFixture.h"
#include "platform/Camera.h"
#include "platform/Registry.h"
#include "race/GamePlaySounds.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// field name -> clip file, as the gameplay scene wires them.
const std::pair<const char*, const char*> kClips[] = {
    {"openSound", "button_open"},
    {"closeSound", "button_close"},
    {"level_complete", "music_level_complete"},
    {"level_failed", "music_level_failed"},
    {"barrier_break", "barrier_break"},
    {"water_splash", "water_splash"},
    {"water_splashexit", "water_splash_exit"},
    {"foot_steps", "hoof_1"},
    {"foot_steps1", "hoof_2"},
    {"foot_running", "hoof_running"},
    {"man_sound", "rider_voice"},
    {"ai_horsefootstep1", "hoof_ai_1"},
    {"ai_horsefootstep2", "hoof_ai_2"},
    {"jump", "jump"},
    {"ambiance", "ambiance"},
    {"count_1", "count_1"},
    {"count_2", "count_2"},
    {"count_3", "count_3"},
    {"count_go", "count_go"},
};

struct GamePlaySoundsTest : ::testing::Test {
    test::TempContent content;
    std::unique_ptr<test::TestWorld> w;

    void SetUp() override {
        std::string fields;
        for (auto [field, file] : kClips) {
            content.clip(file, 2.0);
            fields += std::string(", \"") + field + "\": {\"clip\": \"sounds/" + file + "\"}";
        }
        content.write("scenes/GamePlay.json", R"({"name": "GamePlay", "objects": [
            {"name": "Sounds", "components": [{"type": "GamePlaySounds",
                "vfx_souund": {"ref": "Sounds/Vfx"}, "backMusic": {"ref": "Sounds/Music"})" +
                                                  fields + R"(}],
             "children": [{"name": "Vfx", "components": [{"type": "AudioSource"}]},
                          {"name": "Music", "components": [{"type": "AudioSource", "loop": true}]}]}]})");
    }
    // A fresh run with these stored volumes (a negative one is left absent), one frame in.
    // `menuSeen`: the run has been through the main menu (its first start is what sets the volumes).
    void start(float music, float vfx, bool menuSeen = true) {
        w = std::make_unique<test::TestWorld>(content.root.string()); // an app start: fresh app state
        GlobelScript::first_timeLoad = !menuSeen;
        if (music >= 0) w->prefs.setFloat(PrefKeys::kVolume, music);
        if (vfx >= 0) w->prefs.setFloat(PrefKeys::kVfxVolume, vfx);
        w->engine->scenes().loadNow(2);
        w->frames(1);
    }
    GamePlaySounds& board() { return *GamePlaySounds::instance; }
    RecordingAudioOutput& rec() { return dynamic_cast<RecordingAudioOutput&>(w->engine->audio()); }
    // Calls an operation by name, the way animation events and buttons do.
    void call(const std::string& op, ArgValue arg = {}) {
        ASSERT_TRUE(board().typeInfo()->invoke(board(), op, arg)) << op;
    }
    std::vector<std::string> clipsPlayed() {
        std::vector<std::string> out;
        for (const auto& p : rec().plays())
            out.push_back(p.clip);
        return out;
    }
};

TEST_F(GamePlaySoundsTest, StartingVolumesDampLoudMusicAndKeepTheEffectsVolume) {
    struct Case {
        float stored; // negative: never written
        float music;
    } cases[] = {
        {1.0f, 1.0f / 1.5f}, {0.9f, 0.6f},  {0.8f, 0.8f / 1.5f}, // the float 0.8 lies above the double 0.8
        {0.75f, 0.75f},      {-1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        start(c.stored, c.stored);
        ASSERT_TRUE(GamePlaySounds::instance);
        EXPECT_NEAR(board().backMusic->volume(), c.music, 1e-6f) << "stored " << c.stored;
        EXPECT_FLOAT_EQ(board().vfx_souund->volume(), std::max(c.stored, 0.0f)) << "stored " << c.stored;
    }
    start(1.0f, 0.3f);
    EXPECT_NEAR(board().backMusic->volume(), 0.6667f, 1e-4f);
    EXPECT_FLOAT_EQ(board().vfx_souund->volume(), 0.3f);
    // A race before any menu start in this run (a direct --level race) plays at what that first
    // start would set: the sliders' maximum, whatever is stored or absent.
    for (float stored : {-1.0f, 0.3f}) {
        start(stored, stored, false);
        EXPECT_NEAR(board().backMusic->volume(), 1.0f / 1.5f, 1e-6f) << stored;
        EXPECT_FLOAT_EQ(board().vfx_souund->volume(), 1.0f) << stored;
    }
    GlobelScript::first_timeLoad = false;
}

TEST_F(GamePlaySoundsTest, EachRaceEventPlaysItsClipAtItsFactorOfTheEffectsVolume) {
    start(0.6f, 0.5f);
    struct Case {
        const char* op;
        ArgValue arg;
        const char* clip;
        float factor;
    } cases[] = {
        {"ButtonSound", true, "button_open", 1.0f},
        {"ButtonSound", false, "button_close", 1.0f},
        {"BarrierBreak", {}, "barrier_break", 1.0f},
        {"WaterSplashEnter", {}, "water_splash", 0.8f},
        {"WaterSplashExit", {}, "water_splash_exit", 0.5f},
        {"FootSteps", {}, "hoof_1", 0.1f},
        {"FootSteps1", {}, "hoof_2", 0.1f},
        {"Jump", {}, "jump", 1.0f},
        {"ManSoundPlay", {}, "rider_voice", 1.0f},
        {"AiHorseFootSound1", {}, "hoof_ai_1", 0.08f},
        {"AiHorseFootSound2", {}, "hoof_ai_2", 0.08f},
    };
    for (const auto& c : cases) {
        rec().clear();
        call(c.op, c.arg);
        ASSERT_EQ(rec().plays().size(), 1u) << c.op;
        const AudioPlayRecord& p = rec().plays()[0];
        EXPECT_EQ(p.clip, std::string("sounds/") + c.clip) << c.op;
        EXPECT_EQ(p.source, "Sounds/Vfx") << c.op;
        EXPECT_TRUE(p.oneShot) << c.op;
        EXPECT_NEAR(p.effectiveVolume, 0.5f * c.factor, 1e-6f) << c.op;
    }

    // Music replaces what the music source played, at the music volume; only the ambience loops,
    // the win and fail music play once.
    const struct {
        const char* op;
        const char* clip;
        bool loops;
    } music[] = {{"StartRace", "ambiance", true},
                 {"RaceWinAudio", "music_level_complete", false},
                 {"RaceFailedAudio", "music_level_failed", false},
                 {"StartRace", "ambiance", true}};
    for (auto [op, clip, loops] : music) {
        rec().clear();
        call(op);
        ASSERT_EQ(rec().plays().size(), 1u) << op;
        const AudioPlayRecord& p = rec().plays()[0];
        EXPECT_EQ(p.clip, std::string("sounds/") + clip) << op;
        EXPECT_EQ(p.source, "Sounds/Music") << op;
        EXPECT_FALSE(p.oneShot) << op;
        EXPECT_EQ(p.loop, loops) << op;
        EXPECT_NEAR(p.effectiveVolume, 0.6f, 1e-6f) << op;
        EXPECT_EQ(board().backMusic->clip()->resourcePath(), std::string("sounds/") + clip);
        EXPECT_EQ(board().backMusic->voiceCount(), 1u) << op;
    }
}

TEST_F(GamePlaySoundsTest, CountdownStepsBeepAndGoStartsTheAmbience) {
    start(0.5f, 1.0f);
    struct Case {
        int index;
        std::vector<std::string> clips;
    } cases[] = {
        {0, {}},
        {1, {"sounds/count_1"}},
        {2, {"sounds/count_2"}},
        {3, {"sounds/count_3"}},
        {4, {"sounds/count_go", "sounds/ambiance"}},
        {5, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        rec().clear();
        call("Count1", c.index);
        EXPECT_EQ(clipsPlayed(), c.clips) << "Count1(" << c.index << ")";
    }
    rec().clear();
    call("Count1", 4);
    ASSERT_EQ(rec().plays().size(), 2u);
    EXPECT_TRUE(rec().plays()[0].oneShot);
    EXPECT_EQ(rec().plays()[1].source, "Sounds/Music");
    EXPECT_TRUE(board().backMusic->isPlaying());
}

TEST_F(GamePlaySoundsTest, LaterMusicReplacesTheAmbienceAtOnce) {
    start(0.5f, 1.0f);
    call("Count1", 4);
    VoiceId goAmbience = rec().playsOf("sounds/ambiance").back().voice;
    w->frames(30);
    // The release of the horses starts the ambience again from its beginning.
    call("StartRace");
    EXPECT_EQ(rec().eventsOf(goAmbience).back().kind, AudioVoiceEvent::Kind::Stop);
    EXPECT_EQ(board().backMusic->time(), 0.0f);
    VoiceId raceAmbience = rec().playsOf("sounds/ambiance").back().voice;
    w->frames(30);

    call("RaceFailedAudio");
    ASSERT_FALSE(rec().eventsOf(raceAmbience).empty());
    EXPECT_EQ(rec().eventsOf(raceAmbience).back().kind, AudioVoiceEvent::Kind::Stop);
    EXPECT_EQ(rec().plays().back().clip, "sounds/music_level_failed");
    EXPECT_EQ(board().backMusic->voiceCount(), 1u);
    EXPECT_TRUE(board().backMusic->isPlaying());
}

TEST_F(GamePlaySoundsTest, MissingClipsAndSourcesPlayNothing) {
    // Built in code: a board with its two sources and no clips at all.
    w = std::make_unique<test::TestWorld>(content.root.string());
    SceneObject& o = w->scene().createObject("Sounds");
    auto* vfx = w->scene().createObject("Vfx", &o.transform()).addComponent<AudioSource>();
    auto* musicSource = w->scene().createObject("Music", &o.transform()).addComponent<AudioSource>();
    auto* board = o.addComponent<GamePlaySounds>();
    EXPECT_EQ(GamePlaySounds::instance.get(), board);
    board->vfx_souund.reset(vfx);
    board->backMusic.reset(musicSource);
    w->frames(1);

    musicSource->setClip(AudioClip::load(w->engine->resources(), "sounds/ambiance"));
    musicSource->play();
    rec().clear();
    const char* ops[] = {"StartRace",    "RaceWinAudio",      "RaceFailedAudio",
                         "BarrierBreak", "WaterSplashEnter",  "WaterSplashExit",
                         "FootSteps",    "FootSteps1",        "Jump",
                         "ManSoundPlay", "AiHorseFootSound1", "AiHorseFootSound2"};
    for (const char* op : ops)
        board->typeInfo()->invoke(*board, op);
    board->ButtonSound(true);
    for (int i = 0; i <= 5; ++i)
        board->Count1(i);
    EXPECT_TRUE(rec().plays().empty());
    EXPECT_FALSE(musicSource->isPlaying()); // the music source was told to play nothing

    // Without its sources the board skips every call and says so once per source.
    board->vfx_souund.reset();
    board->backMusic.reset();
    board->jump = AudioClip::load(w->engine->resources(), "sounds/jump");
    board->Jump();
    board->Jump();
    board->StartRace();
    EXPECT_TRUE(rec().plays().empty());
    int warnings = 0;
    for (const auto& line : w->engine->log().lines())
        warnings += line.text.rfind("GamePlaySounds: ", 0) == 0;
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(w->engine->log().contains("GamePlaySounds: vfx_souund is not set; effects are skipped"));
    EXPECT_TRUE(w->engine->log().contains("GamePlaySounds: backMusic is not set; music is skipped"));

    // The static field empties with the scene.
    w->engine->newScene("Next");
    EXPECT_FALSE(GamePlaySounds::instance);
}

TEST_F(GamePlaySoundsTest, RivalHoovesFadeWithDistanceAndSitOnTheirSide) {
    start(0.5f, 1.0f);
    SceneObject& eye = w->scene().createObject("Eye");
    eye.addComponent<Camera>()->isMain = true;
    eye.transform().setPosition({0, 0, 0});
    eye.transform().setEulerAngles({0, 90, 0}); // looking along +x: its right is -z
    struct Case {
        glm::vec3 at;
        float volume; // 0: not heard
        float pan;
    } cases[] = {
        {{0, 0, -10}, 0.08f * 0.5f, 1.0f},            // 10 m to the right: half the gain
        {{0, 0, 5}, 0.08f * std::exp2(-0.5f), -1.0f}, // 5 m to the left
        {{20, 0, 0}, 0.08f * 0.25f, 0.0f},            // 20 m ahead: centred, a quarter
        {{0, 0, 0.0005f}, 0.08f, 0.0f},               // on the listener
        {{60, 0, 0}, 0.0f, 0.0f},                     // out of earshot
    };
    for (const Case& c : cases) {
        rec().clear();
        board().AiHorseFootSoundFrom(2, c.at);
        if (c.volume == 0.0f) {
            EXPECT_TRUE(rec().plays().empty()) << c.at.x;
            continue;
        }
        ASSERT_EQ(rec().plays().size(), 1u);
        const AudioPlayRecord& p = rec().plays()[0];
        EXPECT_EQ(p.clip, "sounds/hoof_ai_2");
        EXPECT_NEAR(p.effectiveVolume, c.volume, 1e-5f) << c.at.x << " " << c.at.z;
        EXPECT_NEAR(p.pan, c.pan, 1e-4f) << c.at.x << " " << c.at.z;
    }
}

} // namespace
} // namespace hr
