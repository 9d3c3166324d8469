// The replay file: what goes in comes out, and a file that is not a whole replay of this game is
// refused with one line naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "platform/Input.h"
#include "platform/Replay.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

Replay sampleReplay() {
    Replay r;
    r.gameVersion = "1.2.3";
    r.contentHash = 0x0123456789abcdefULL;
    r.level = 6;
    r.horse = 2;
    r.seed = 99;
    r.outcome = "win";
    r.finishTime = 61.25f;
    r.run.start = {123456, 654321, 77, 0.5f, 4000, 0xfeedULL, 0xbeefULL, {{"coin", 350}, {"Volume", 0.25f}}};
    InputRecord a;
    a.buttons = 1; // Run
    a.horizontal = -0.5f;
    a.tilt = {0.1f, -0.2f, 0.9f};
    InputRecord b = a;
    b.clicks = {17, 17, 203};
    b.keys = Input::keyBit(Key::Space);
    InputRecord c = a;
    c.otherButtons = {"Fire", "Kick"};
    c.joystick = true;
    c.vertical = 1.0f;
    r.run.add(10000, a);
    r.run.add(10000, a); // merged with the one before
    r.run.add(10000, b);
    r.run.add(13333, c);
    r.run.add(0, InputRecord{});
    r.poses = {{0.0f, {1, 2, 3}, 90.0f, 0.0f, true}, {0.05f, {1.5f, 2, 3.5f}, 92.5f, 14.5f, false}};
    return r;
}

std::string tempPath(const std::string& name) {
    return (fs::temp_directory_path() / ("hr-replay-" + std::to_string(::getpid()) + "-" + name)).string();
}

TEST(ReplayFile, EveryFieldComesBackAndIdenticalFramesAreKeptOnce) {
    Replay r = sampleReplay();
    ASSERT_EQ(r.run.frames.size(), 4u);
    EXPECT_EQ(r.run.frames[0].repeat, 2u);
    EXPECT_EQ(r.run.frameCount(), 5u);
    EXPECT_EQ(r.run.totalTicks(), 10000 * 3 + 13333);
    Replay back = Replay::decode(r.encode(), "x.hrreplay");
    EXPECT_EQ(back, r);

    std::string path = tempPath("round.hrreplay");
    std::string error;
    ASSERT_TRUE(r.save(path, error)) << error;
    EXPECT_EQ(Replay::load(path), r);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    fs::remove(path);
}

TEST(ReplayFile, PressesAreNeverFoldedIntoARepeat) {
    SceneRecording rec;
    InputRecord press;
    press.clicks = {4};
    rec.add(10000, press);
    rec.add(10000, press);
    EXPECT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(rec.frameCount(), 2u);
}

// Each damage gives one error that starts with the file's name and says what is wrong.
TEST(ReplayFile, DamagedOrForeignFilesAreRefusedNamingTheFile) {
    const std::vector<uint8_t> good = sampleReplay().encode();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, "not a replay file"},
        {"another file",
         [](auto& b) {
             b.assign({'{', '"', 'a', '"', '}'});
         },
         "not a replay file"},
        {"newer format", [](auto& b) { b[8] = 2; }, "replay format 2"},
        {"cut short", [](auto& b) { b.resize(b.size() / 2); }, "damaged replay"},
        {"a byte longer", [](auto& b) { b.push_back(0); }, "damaged replay"},
        {"flipped bit", [](auto& b) { b[40] ^= 0x10; }, "checksum"},
        {"flipped checksum", [](auto& b) { b.back() ^= 1; }, "checksum"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        try {
            Replay::decode(bytes, "runs/best.hrreplay");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ReplayError& e) {
            std::string m = e.what();
            EXPECT_EQ(m.rfind("runs/best.hrreplay: ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << c.what << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << c.what;
        }
    }
}

// Sealed again with the payload's length and CRC-32 (after the 16-byte header, before the
// checksum), as a hand-made file would be.
void seal(std::vector<uint8_t>& bytes) {
    const uint32_t length = uint32_t(bytes.size() - 20);
    const uint32_t crc = Replay::checksum(bytes.data() + 16, length);
    for (int i = 0; i < 4; ++i) {
        bytes[12 + size_t(i)] = uint8_t(length >> (8 * i));
        bytes[bytes.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
    }
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A payload that passes the checksum but lies about its counts, or stands for more than a game
// records, is refused before it is read past its end or takes the memory it claims.
TEST(ReplayFile, APayloadBeyondWhatARecordingHoldsIsRefused) {
    Replay r = sampleReplay();
    r.poses.clear();
    r.run.frames.clear();
    // Ends: frame count, pose count, checksum.
    const std::vector<uint8_t> empty = r.encode();
    const size_t frameCount = empty.size() - 12, poseCount = empty.size() - 8;
    // `n` frames after the first, each the two bytes of "as before".
    auto frames = [&](uint32_t n, const std::vector<uint8_t>& first) {
        std::vector<uint8_t> b = empty;
        put32(b, frameCount, n + 1);
        std::vector<uint8_t> body = first;
        body.resize(body.size() + size_t(n) * 2, 0);
        b.insert(b.begin() + std::ptrdiff_t(poseCount), body.begin(), body.end());
        return b;
    };
    // A first frame holding 5000 one-letter button names: 25 kB on disk, far more in memory once
    // every later frame holds them too.
    std::vector<uint8_t> manyNames = {64, 0, 0, 0, 0, 0};
    put32(manyNames, 2, 5000);
    for (int i = 0; i < 5000; ++i)
        manyNames.insert(manyNames.end(), {1, 0, 0, 0, 'x'});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<Case> cases = {
        {"pose count past the end", empty, "a count of 65535 runs past the end"},
        {"more frames than a recording keeps", frames(uint32_t(SceneRecording::kMaxEntries), {0, 0}),
         "250001 frames, more than the 250000 a recording keeps"},
        {"held buttons of 2000 frames", frames(2000, manyNames), "more than 128 MiB once read"},
    };
    cases[0].bytes[poseCount] = 0xff;
    cases[0].bytes[poseCount + 1] = 0xff;
    for (Case& c : cases) {
        seal(c.bytes);
        try {
            Replay::decode(c.bytes, "lie.hrreplay");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // The same shapes within bounds are a replay.
    std::vector<uint8_t> fine = frames(10, manyNames);
    seal(fine);
    EXPECT_EQ(Replay::decode(fine, "fine.hrreplay").run.frames.size(), 11u);
}

TEST(ReplayFile, OtherVersionsAndOtherContentCannotBePlayed) {
    Replay r = sampleReplay();
    EXPECT_NO_THROW(r.checkPlayable("a.hrreplay", "1.2.3", r.contentHash));
    EXPECT_THROW(r.checkPlayable("a.hrreplay", "1.2.4", r.contentHash), ReplayError);
    try {
        r.checkPlayable("a.hrreplay", "1.2.3", r.contentHash + 1);
        ADD_FAILURE() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find("a.hrreplay: recorded on other content"), std::string::npos);
    }
}

TEST(ReplayFile, MissingFileIsOneLineNamingIt) {
    try {
        Replay::load(tempPath("none.hrreplay"));
        ADD_FAILURE() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find("none.hrreplay: no such replay file"), std::string::npos);
    }
}

TEST(ReplayFile, ContentHashSeesAnyChangeOfAFile) {
    fs::path root = tempPath("content");
    fs::create_directories(root / "scenes");
    auto write = [&](const char* rel, const char* text) { std::ofstream(root / rel) << text; };
    write("scenes/A.json", "{}");
    write("b.txt", "one");
    uint64_t h1 = contentHash(root.string());
    EXPECT_EQ(contentHash(root.string()), h1);
    write("b.txt", "onf");
    uint64_t h2 = contentHash(root.string());
    EXPECT_NE(h2, h1);
    fs::rename(root / "b.txt", root / "c.txt");
    EXPECT_NE(contentHash(root.string()), h2);
    fs::remove_all(root);
}

} // namespace
} // namespace hr
