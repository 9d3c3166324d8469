// The baked art file: the build's file is what start-up would make, it reads back to the same art,
// and a damaged or foreign file is refused with the byte named and the art made at start instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "desktop/BakedArt.h"
#include "support/FileBytes.h"

namespace hr::desktop {
namespace {

namespace fs = std::filesystem;

using test::readFileBytes;
using test::writeFileBytes;

// A few pixels of art with every part present, fast to encode.
GameArt smallArt() {
    // Each record here sits exactly at the edge of its picture, so the refusal cases further down
    // can push it out by changing a single number.
    GameArt a;
    a.font.fileHash = 7;
    a.font.width = 8;
    a.font.height = 4;
    // 32 is 8 * 4, one byte for each atlas pixel.
    a.font.pixels.assign(32, 128);
    a.font.glyphs.push_back({'A', 0, 0, 4, 4, 0, -3, 5, 3});
    // B begins at x 4 and is 4 wide, ending on the atlas width of 8. With w set to 5 it would end
    // at 9.
    a.font.glyphs.push_back({'B', 4, 0, 4, 4, 0, -3, 5, 4});
    RgbaImage img(4, 4);
    img.set(1, 2, glm::vec4(1.0f));
    // A 4x4 picture gives the levels 4x4, 2x2 and 1x1, so dropping the last one leaves the set
    // incomplete.
    a.surfaces.emplace_back("grass", mipChain(img));
    a.sprites.image = RgbaImage(8, 8);
    a.sprites.sprites["white"] = Sprite{0, 0, 2, 2, 0, false};
    // The coin spans 2 to 8 in an 8x8 atlas. Moved to x 3 it would end at 9.
    a.sprites.sprites["coin"] = Sprite{2, 2, 6, 6, 0, true};
    return a;
}

class BakedArtFile : public ::testing::Test {
protected:
    // A function-local static: the font is loaded on the first call and the same one is shared by
    // the tests of this process. It serves as the reference that made its own atlas.
    static Font& font() {
        static Font f = [] {
            Font x;
            x.loadSystemFont();
            return x;
        }();
        return f;
    }
    // The reference bytes for the comparisons in this fixture, encoded once from font(). They are
    // shared, so a test that wants to damage them has to copy them first.
    static const std::vector<uint8_t>& made() {
        static std::vector<uint8_t> bytes = encodeGameArt(makeGameArt(font()));
        return bytes;
    }
    fs::path dir;
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process get the same path again, which is why TearDown removes it.
        dir = fs::temp_directory_path() / ("hr_baked_art_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

#ifdef HR_BAKED_ART
// Byte for byte: the build made it the way start-up would, so the game looks the same either way.
TEST_F(BakedArtFile, TheBuildsFileIsWhatStartUpWouldMake) {
    std::vector<uint8_t> baked = readFileBytes(HR_BAKED_ART);
    ASSERT_FALSE(baked.empty()) << HR_BAKED_ART << " missing: cmake --build build --target art";
    // Comparing inside EXPECT_TRUE reports the two sizes on a mismatch instead of printing
    // elements of both vectors.
    EXPECT_TRUE(baked == made()) << "the baked file differs from the art made now (" << baked.size() << " vs "
                                 << made().size() << " bytes)";
}
#endif

TEST_F(BakedArtFile, AFontTakingTheBakedAtlasLaysTextOutAsOneThatMadeIt) {
    if (!font().hasTrueType()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    fs::path file = dir / "art.bin";
    writeFileBytes(file, made());
    Font fresh;
    // Loaded with false, unlike the reference font, so that the atlas comes from loadGameArt
    // below.
    ASSERT_TRUE(fresh.loadSystemFont(false));
    std::string note;
    GameArt art = loadGameArt(fresh, file.string(), note);
    // An empty note means the file itself was taken. Without this check, art made at start would
    // pass the comparisons below just as well.
    EXPECT_EQ(note, "");
    EXPECT_TRUE(encodeGameArt(art) == made());
    ASSERT_EQ(fresh.atlas().size(), font().atlas().size());
    EXPECT_TRUE(fresh.atlas() == font().atlas());
    // The three escaped bytes are one UTF-8 character, a long dash, so the layout also covers a
    // glyph outside ASCII.
    auto a = font().layout("Level 20 \xE2\x80\x94 1st!", 31.0f, 10, 10, 300, 80, TextAlign::Center);
    auto b = fresh.layout("Level 20 \xE2\x80\x94 1st!", 31.0f, 10, 10, 300, 80, TextAlign::Center);
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_FLOAT_EQ(a[i].x0, b[i].x0) << i;
        EXPECT_FLOAT_EQ(a[i].u1, b[i].u1) << i;
        EXPECT_FLOAT_EQ(a[i].y1, b[i].y1) << i;
    }
}

// Whatever is wrong with the file, start-up says which file and why once, and still has art: the
// same the build would have made.
TEST_F(BakedArtFile, AMissingDamagedOrForeignFileIsMadeAtStartInstead) {
    // A null damage means that no file is written; said is a piece of the note that start-up must
    // give.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* said;
    };
    // Cutting changes the length, while flipping a bit keeps it, so the two cases reach different
    // checks, reported at byte 8 and byte 16.
    const Case cases[] = {
        {"missing", nullptr, "not found"},
        {"cut short", [](auto& b) { b.resize(b.size() / 2); }, "byte 8: the file holds"},
        {"a flipped byte", [](auto& b) { b[b.size() - 40] ^= 0x10; }, "byte 16: the contents do not match"},
        {"another format", [](auto& b) { b[0] = 'X'; }, "byte 0: not a baked art file"},
        {"another font file",
         [](auto& b) {
             // This file is well formed. What gets it refused is the font hash of 7 it carries.
             GameArt a = smallArt();
             b = encodeGameArt(a);
         },
         "made from another font file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir / "art.bin";
        // Clears what the previous case wrote, so the missing case finds no file wherever it
        // stands in the table.
        fs::remove(file);
        if (c.damage) {
            std::vector<uint8_t> bytes = made();
            c.damage(bytes);
            writeFileBytes(file, bytes);
        }
        // A new font for each case, so an atlas taken in an earlier one cannot satisfy the last
        // check.
        Font f;
        f.loadSystemFont(false);
        std::string note;
        GameArt art = loadGameArt(f, file.string(), note);
        EXPECT_NE(note.find(file.string()), std::string::npos) << note;
        EXPECT_NE(note.find(c.said), std::string::npos) << note;
        EXPECT_TRUE(encodeGameArt(art) == made());
        EXPECT_TRUE(f.atlas() == font().atlas());
    }
}

// Values that would send a reader or GL outside its pictures: each refused, naming the byte.
TEST(BakedArt, ContentsThatDoNotFitThemselvesAreRefused) {
    // The change is made to the art before encoding, so the bytes are a proper file with contents
    // that contradict each other, and it is decodeGameArt that has to notice.
    struct Case {
        const char* what;
        std::function<void(GameArt&)> change;
        const char* said;
    };
    // 66 is the code of B. Giving both glyphs the code of A counts as out of order, so codes must
    // strictly increase.
    const Case cases[] = {
        {"a glyph past the atlas", [](GameArt& a) { a.font.glyphs[1].w = 5; },
         "glyph 66 lies outside the atlas"},
        {"glyphs out of order", [](GameArt& a) { a.font.glyphs[1].codepoint = 'A'; }, "glyphs out of order"},
        {"a sprite past the atlas", [](GameArt& a) { a.sprites.sprites["coin"].x = 3; },
         "sprite \"coin\" lies outside the atlas"},
        {"no white sprite", [](GameArt& a) { a.sprites.sprites.erase("white"); }, "no \"white\" sprite"},
        {"a level missing", [](GameArt& a) { a.surfaces[0].second.pop_back(); }, "no complete set of levels"},
        {"a level of the wrong size", [](GameArt& a) { a.surfaces[0].second[1] = RgbaImage(1, 2); },
         "level 1 is 1x2, expected 2x2"},
        {"an absurd size", [](GameArt& a) { a.sprites.image.width = 100000; }, "out of range"},
    };
    std::string error;
    GameArt back;
    // The unchanged art has to survive the round trip first; otherwise the refusals below could
    // come from smallArt itself and not from the change.
    ASSERT_TRUE(decodeGameArt(encodeGameArt(smallArt()), back, error)) << error;
    EXPECT_TRUE(encodeGameArt(back) == encodeGameArt(smallArt()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameArt a = smallArt();
        c.change(a);
        if (a.sprites.image.width == 100000) a.sprites.image.pixels.clear(); // only the header lies
        // Emptied so that the text of the previous case cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(decodeGameArt(encodeGameArt(a), back, error));
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // byte.
        EXPECT_EQ(error.rfind("byte ", 0), 0u) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(BakedArt, MipLevelsAverageTheirFourPixelsDownToOne) {
    RgbaImage img(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            img.at(x, y)[0] = uint8_t(x * 40 + y * 100); // 0 40 80 120 / 100 140 180 220
    // The sizes run 4x2, 2x1, 1x1: a side that has reached 1 stays there while the other goes on
    // halving.
    std::vector<RgbaImage> levels = mipChain(img);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1].width, 2);
    EXPECT_EQ(levels[1].height, 1);
    EXPECT_EQ(levels[1].at(0, 0)[0], 70);  // (0 + 40 + 100 + 140) / 4
    EXPECT_EQ(levels[1].at(1, 0)[0], 150); // (80 + 120 + 180 + 220) / 4
    EXPECT_EQ(levels[2].width, 1);
    // Only two pixels are left to average: (70 + 150) / 2.
    EXPECT_EQ(levels[2].at(0, 0)[0], 110);
    // Halving rounds down, so a width of 3 goes straight to 1.
    EXPECT_EQ(mipChain(RgbaImage(3, 1)).size(), 2u); // 3x1, 1x1
}

} // namespace
} // namespace hr::desktop
