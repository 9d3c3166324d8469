// WAV files: the layouts a clip accepts, and the one clear error each broken file gives.
#include <gtest/gtest.h>

#include "audio/AudioFixture.h"
#include "platform/AudioClip.h"
#include "platform/AudioSource.h"
#include "platform/LoadError.h"
#include "platform/Slider.h"
#include "support/EngineWorld.h"

namespace hr {
namespace {

using namespace test::wav;

// Writes small WAV files into a temporary content folder, loads them through a real engine's
// resources, and compares the decoded samples or the error text with what the bytes should give.
// The folder is declared before the engine world because the world is built from its path, and it
// also outlives the world on teardown. Later tests count the bytes read, or change a file between
// load() and the first samples() call, to pin down when sample data is read and what a clip
// answers when the file no longer matches.
struct AudioClipTest : ::testing::Test {
    test::TempContent content;
    std::unique_ptr<test::EngineWorld> w = std::make_unique<test::EngineWorld>(content.root.string());
    Resources& resources() { return w->engine->resources(); }

    // Takes the bare name and adds the folder itself. A load that succeeds returns a text that
    // matches no expected message, so the comparison in the test fails readably. Exceptions of
    // other types pass through and fail the test.
    std::string loadError(const std::string& name) {
        try {
            AudioClip::load(resources(), "sounds/" + name);
        } catch (const LoadError& e) {
            return e.what();
        }
        return "(loaded)";
    }
};

TEST_F(AudioClipTest, ReadsEightAndSixteenBitMonoAndStereo) {
    content.write("sounds/mono16.wav", riff(fmt(1, 1000, 16) + data(pcm16({0, 1000, -1000, 32767, -32768}))));
    // The explicit length 4 is needed because the first sample is a zero byte, which would
    // otherwise end the string at once. Each byte b becomes (b - 128) * 256, so 0xFF gives 127 *
    // 256 = 32512 and 0x40 gives -64 * 256 = -16384.
    content.write("sounds/mono8.wav", riff(fmt(1, 8000, 8) + data(std::string("\x00\x80\xFF\x40", 4))));
    content.write("sounds/stereo16.wav", riff(fmt(2, 22050, 16) + data(pcm16({1, -1, 2, -2, 3, -3}))));
    // The format tag here is 0xFFFE; the PCM code 1 sits in the sub-format, so the reader has to
    // look there.
    content.write("sounds/extensible.wav", riff(fmtExtensible(2, 44100, 16, 1) + data(pcm16({5, 6}))));

    struct Case {
        const char* name;
        int channels, rate, bits;
        std::vector<int16_t> samples;
        double seconds;
    } cases[] = {
        {"mono16", 1, 1000, 16, {0, 1000, -1000, 32767, -32768}, 0.005},
        // 8-bit samples are unsigned around 128.
        {"mono8", 1, 8000, 8, {-32768, 0, 32512, -16384}, 4.0 / 8000},
        {"stereo16", 2, 22050, 16, {1, -1, 2, -2, 3, -3}, 3.0 / 22050},
        {"extensible", 2, 44100, 16, {5, 6}, 1.0 / 44100},
    };
    for (const auto& c : cases) {
        auto clip = AudioClip::load(resources(), std::string("sounds/") + c.name);
        ASSERT_TRUE(clip) << c.name;
        EXPECT_EQ(clip->channels(), c.channels) << c.name;
        EXPECT_EQ(clip->sampleRate(), c.rate) << c.name;
        EXPECT_EQ(clip->sourceBits(), c.bits) << c.name;
        EXPECT_EQ(clip->samples(), c.samples) << c.name;
        // Samples are interleaved, so stereo16's 6 samples are 3 frames, and its length is 3 /
        // 22050 s.
        EXPECT_EQ(clip->frameCount(), c.samples.size() / size_t(c.channels)) << c.name;
        EXPECT_DOUBLE_EQ(clip->lengthSeconds(), c.seconds) << c.name;
        EXPECT_EQ(clip->resourcePath(), std::string("sounds/") + c.name);
    }
}

// Each variant must decode to the same three samples, whatever surrounds them.
TEST_F(AudioClipTest, ChunksMayComeInAnyOrderAmongOthersAndTheRiffSizeMayBeWrong) {
    const std::string samples = pcm16({7, 8, 9});
    // The 7-byte body takes 8 bytes in the file. In data_first the format chunk comes right after
    // it, so a reader that forgot the pad byte would look for that chunk one byte early.
    const std::string list = chunk("LIST", "INFOabc"); // odd size: a pad byte follows
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"data_first", riff(data(samples) + list + fmt(1, 1000, 16))},
        {"riff_size_zero", riff(fmt(1, 1000, 16) + chunk("fact", u32(3)) + data(samples), 0)},
        {"riff_size_short", riff(fmt(1, 1000, 16) + data(samples), 12)},
        // A tag block appended after the declared end, itself cut short.
        {"trailing_junk", riff(fmt(1, 1000, 16) + data(samples)) + "ID3\x03" + u32(5000) + "xx"},
        // A partial last frame is dropped.
        {"odd_data", riff(fmt(1, 1000, 16) + data(samples + "\x01"))},
    };
    for (const auto& c : cases) {
        content.write(std::string("sounds/") + c.name + ".wav", c.bytes);
        // Declared outside the macro, which runs its statement in a block of its own. The ASSERT
        // form ends the test on a throw, before the null pointer could be used.
        std::shared_ptr<AudioClip> clip;
        ASSERT_NO_THROW(clip = AudioClip::load(resources(), std::string("sounds/") + c.name)) << c.name;
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        EXPECT_EQ(clip->samples(), (std::vector<int16_t>{7, 8, 9})) << c.name;
    }
}

TEST_F(AudioClipTest, ABrokenFileNamesItselfAndWhatIsWrong) {
    // This chunk takes 8 + 16 = 24 bytes. After the 12-byte RIFF header the next chunk therefore
    // starts at byte 36, the offset the truncated case expects.
    const std::string f16 = fmt(1, 1000, 16);
    struct Case {
        const char* name;
        std::string bytes;
        // Part of the message that must appear after the file name. For rate_beyond_int,
        // 0xffff5622 is 4294923810 unsigned but -43486 as a signed 32-bit value, so the message
        // also proves the unsigned reading. The cut_list file has neither format nor data, yet the
        // cut chunk is what must be reported.
        std::string expected;
    } cases[] = {
        {"truncated", riff(f16) + "data" + u32(1000) + pcm16({1, 2, 3}),
         "truncated data chunk at byte 36: it declares 1000 bytes but only 6 follow"},
        {"json", R"({"not": "a wav file"})", "not a RIFF/WAVE file (it starts with '{\"no')"},
        {"tiny", "RIFF", "too short to be a WAV file (4 bytes)"},
        {"avi", "RIFF" + u32(4) + "AVI ", "a RIFF file but not WAVE (form type 'AVI ')"},
        {"no_fmt", riff(data(pcm16({1}))), "no 'fmt ' chunk"},
        {"no_data", riff(f16), "no 'data' chunk"},
        {"float", riff(fmt(1, 1000, 32, 3) + data(u32(0))), "sample format 3 is not integer PCM"},
        {"bits24", riff(fmt(1, 1000, 24) + data("abc")), "24-bit samples are not supported"},
        // Read as an int, this rate was negative.
        {"rate_beyond_int", riff(fmt(2, 0xffff5622u, 8) + data("abcdefg")),
         "sample rate 4294923810 Hz is above the 768000 Hz a clip may have"},
        {"surround", riff(fmt(6, 1000, 16) + data(pcm16({0, 0, 0, 0, 0, 0}))),
         "6 channels are not supported"},
        {"short_fmt", riff(chunk("fmt ", u16(1) + u16(1)) + data(pcm16({1}))),
         "fmt chunk at byte 12 is 4 bytes, at least 16 are needed"},
        {"cut_list", riff("LIST" + u32(100) + "abcd"),
         "chunk 'LIST' at byte 12 declares 100 bytes but only 4 follow"},
    };
    for (const auto& c : cases) {
        content.write(std::string("sounds/") + c.name + ".wav", c.bytes);
        std::string err = loadError(c.name);
        std::string file = std::string("sounds/") + c.name + ".wav: ";
        // rfind with position 0 matches at the very start or not at all, so the message has to
        // begin with the file name, extension included.
        EXPECT_EQ(err.rfind(file, 0), 0u) << c.name << ": got '" << err << "'";
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": got '" << err << "'";
    }
}

TEST_F(AudioClipTest, MissingFilesAndPathsOutsideTheContentFolderAreRefused) {
    EXPECT_EQ(loadError("nope"), "sounds/nope.wav: file not found in the content folder");
    EXPECT_NE(loadError("nope.wav").find("leave out the .wav extension"), std::string::npos);
    // One path climbs out with "..", the other is absolute. The exception type is checked here,
    // not the wording.
    EXPECT_THROW(AudioClip::load(resources(), "../outside"), LoadError);
    EXPECT_THROW(AudioClip::load(resources(), "/etc/passwd"), LoadError);
}

TEST_F(AudioClipTest, ClipsAreCachedAndUsableAsFieldsAndAsOperationArguments) {
    content.clip("beep", 0.25);
    auto a = AudioClip::load(resources(), "sounds/beep");
    // Comparing shared pointers compares identity: the second load must return the same object,
    // not an equal copy.
    EXPECT_EQ(a, AudioClip::load(resources(), "sounds/beep"));
    EXPECT_EQ(std::dynamic_pointer_cast<AudioClip>(resources().loadAsset("clip", "sounds/beep")), a);

    // The clip appears twice in the same JSON form, once as a component field and once as the
    // argument of a button's operation.
    content.write("scenes/GamePlay.json", R"({"name": "GamePlay", "objects": [
        {"name": "Sfx", "components": [{"type": "AudioSource", "clip": {"clip": "sounds/beep"}, "volume": 0.5},
            {"type": "Button", "onClick": [{"target": "Sfx", "component": "AudioSource", "method": "PlayOneShot",
                                             "arg": {"clip": "sounds/beep"}}]}]}]})");
    w->engine->scenes().loadNow(2);
    SceneObject* sfx = w->scene().find("Sfx");
    ASSERT_NE(sfx, nullptr);
    auto* source = sfx->getComponent<AudioSource>();
    EXPECT_EQ(source->clip(), a);
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    ASSERT_TRUE(sfx->getComponent<Button>()->click());
    // A cast to a reference throws if the engine's output is not the recording one, so a wrong
    // setup fails here.
    auto& rec = dynamic_cast<RecordingAudioOutput&>(w->engine->audio());
    // Exactly one play: loading the scene must not start the clip, the click does.
    ASSERT_EQ(rec.plays().size(), 1u);
    EXPECT_EQ(rec.plays()[0].clip, "sounds/beep");
    EXPECT_TRUE(rec.plays()[0].oneShot);

    // A scene naming a broken clip fails with the scene file, the JSON place and the clip file.
    content.write("sounds/bad.wav", "garbage!garbage!");
    content.write("scenes/GamePlay.json", R"({"name": "GamePlay", "objects": [
        {"name": "Sfx", "components": [{"type": "AudioSource", "clip": {"clip": "sounds/bad"}}]}]})");
    // Drops what the first load kept, so that nothing cached can answer for the rewritten files.
    resources().clearCache();
    try {
        w->engine->scenes().loadNow(2);
        ADD_FAILURE() << "a broken clip loaded";
    } catch (const LoadError& e) {
        std::string err = e.what();
        EXPECT_NE(err.find("scenes/GamePlay.json: /objects/0/components/0/clip"), std::string::npos) << err;
        // The bad file is 16 bytes long, enough to get past the "too short" error and fail on its
        // first bytes.
        EXPECT_NE(err.find("sounds/bad.wav: not a RIFF/WAVE file"), std::string::npos) << err;
    }
}

// Plain files, counting the bytes read through it.
class CountingSource final : public FileSource {
public:
    // Mutable because open() is const. The readers keep a reference to this counter, so they must
    // not outlive the source.
    mutable size_t bytesRead = 0;
    std::unique_ptr<FileReader> open(const std::filesystem::path& file) const override {
        struct Counted final : FileReader {
            std::unique_ptr<FileReader> in;
            size_t& n;
            Counted(std::unique_ptr<FileReader> r, size_t& count) : in(std::move(r)), n(count) {}
            int64_t size() override { return in->size(); }
            size_t read(void* into, size_t count) override {
                // Counts what was delivered, not what was asked for, so a large request on a short
                // file does not inflate the total.
                const size_t got = in->read(into, count);
                n += got;
                return got;
            }
        };
        std::unique_ptr<FileReader> in = PlainFileSource{}.open(file);
        // Passes on the null for a file that did not open, so the wrapper always has a reader to
        // forward to.
        if (!in) return nullptr;
        return std::make_unique<Counted>(std::move(in), bytesRead);
    }
};

// The arithmetic is unsigned and wraps, and the cast keeps the low 16 bits: index 0 gives -3000,
// index 5110 gives 32770, stored as -32766. As 7 is odd, no value repeats within 65536 samples, so
// samples read from a wrong offset would show.
std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = int16_t(i * 7 - 3000);
    return s;
}

TEST_F(AudioClipTest, ALoadReadsTheHeaderAndTheSamplesOnlyWhenFirstAskedFor) {
    auto counting = std::make_shared<CountingSource>();
    resources().setFileSource(counting);
    const std::vector<int16_t> samples = ramp(20000); // 40 kB
    struct Case {
        const char* name;
        std::string bytes;
        // Whether format and data header lie near the start. In the plain file the samples begin
        // at byte 44, in the tagged one at 352; the 9000-byte tag pushes them past the 4096 bytes
        // allowed below.
        bool headerInFirstBytes;
    } cases[] = {
        {"plain", riff(fmt(1, 8000, 16) + data(pcm16(samples))), true},
        {"tagged", riff(chunk("LIST", std::string(300, 't')) + fmt(1, 8000, 16) + data(pcm16(samples))),
         true},
        // The samples come before the format: the file is read whole at once.
        {"data_first", riff(data(pcm16(samples)) + fmt(1, 8000, 16)), false},
        {"long_tag", riff(chunk("LIST", std::string(9000, 't')) + fmt(1, 8000, 16) + data(pcm16(samples))),
         false},
    };
    for (const auto& c : cases) {
        content.write(std::string("sounds/") + c.name + ".wav", c.bytes);
        counting->bytesRead = 0;
        auto clip = AudioClip::load(resources(), std::string("sounds/") + c.name);
        EXPECT_EQ(clip->frameCount(), samples.size()) << c.name;
        EXPECT_DOUBLE_EQ(clip->lengthSeconds(), 2.5) << c.name;
        // Taken after the frame count and length were asked for but before samples(), so it shows
        // that those two need no sample data. Moving it below samples() would hide the late read.
        const size_t atLoad = counting->bytesRead;
        if (c.headerInFirstBytes)
            EXPECT_LE(atLoad, 4096u) << c.name;
        else
            EXPECT_GE(atLoad, c.bytes.size()) << c.name;
        EXPECT_EQ(clip->samples(), samples) << c.name;
        EXPECT_EQ(clip->sampleError(), "") << c.name;
        // Read once more when the header alone was read, else not again.
        EXPECT_EQ(counting->bytesRead, atLoad + (c.headerInFirstBytes ? c.bytes.size() : 0)) << c.name;
    }
}

TEST_F(AudioClipTest, AFileChangedAfterItsHeaderWasReadPlaysAsSilenceAndSaysSo) {
    // Here the samples start at byte 44. The 10-byte LIST chunk in the moved case shifts them to
    // byte 54.
    const std::string good = riff(fmt(1, 1000, 16) + data(pcm16({1, 2, 3, 4})));
    struct Case {
        const char* name;
        std::string after; // empty: the file is gone
        const char* why;
    } cases[] = {
        {"gone", "", "file"},
        {"other_rate", riff(fmt(1, 2000, 16) + data(pcm16({1, 2, 3, 4}))), ""},
        {"stereo", riff(fmt(2, 1000, 16) + data(pcm16({1, 2, 3, 4}))), ""},
        {"cut", riff(fmt(1, 1000, 16)) + "data" + u32(8) + pcm16({1}), "truncated data chunk"},
        {"shorter", riff(fmt(1, 1000, 16) + data(pcm16({1, 2, 3}))), ""},
        // The same length, moved: the samples would be read from the wrong bytes.
        {"moved", riff(chunk("LIST", "ab") + fmt(1, 1000, 16) + data(pcm16({1, 2, 3, 4}))), ""},
    };
    for (const auto& c : cases) {
        const std::string file = std::string("sounds/") + c.name + ".wav";
        content.write(file, good);
        // The good file must be in place for this call; the change comes after it, and the samples
        // are first asked for after that.
        auto clip = AudioClip::load(resources(), std::string("sounds/") + c.name);
        if (c.after.empty())
            std::filesystem::remove(content.root / file);
        else
            content.write(file, c.after);
        // The clip keeps the length its header gave at load: four zeros even where the new file
        // holds three samples or one, and no exception.
        EXPECT_EQ(clip->samples(), std::vector<int16_t>(4, 0)) << c.name;
        // Asked for after samples(), since that call is the one that reads the file again and
        // finds the change.
        EXPECT_EQ(clip->sampleError().rfind(file + ": changed since it was loaded", 0), 0u)
            << c.name << ": " << clip->sampleError();
        EXPECT_NE(clip->sampleError().find(c.why), std::string::npos)
            << c.name << ": " << clip->sampleError();
    }
    // Unchanged, the same steps give the samples.
    content.write("sounds/kept.wav", good);
    EXPECT_EQ(AudioClip::load(resources(), "sounds/kept")->samples(), (std::vector<int16_t>{1, 2, 3, 4}));
}

} // namespace
} // namespace hr
