// SDL's file streams (how a phone build reads its packed content) give the same bytes as plain
// files for every file of the content folder, and the same answers for what is not a file.
#ifdef HR_HAS_DESKTOP
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/SdlFileSource.h"
#include "platform/Resources.h"

namespace hr::desktop {
namespace {

namespace fs = std::filesystem;

// Both reads go through readWholeFile, first with its default source and then with SDL's. The
// sizes are compared before the bytes, so a short read is reported as two counts. An ASSERT ends
// the test at the first file that differs.
TEST(SdlFileSource, EveryContentFileReadsByteForByteAsPlainFiles) {
    SdlFileSource sdl;
    size_t files = 0, bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(HR_SOURCE_CONTENT_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::vector<uint8_t> plain, viaSdl;
        ASSERT_EQ(readWholeFile(entry.path(), plain), FileRead::Ok) << entry.path();
        ASSERT_EQ(readWholeFile(entry.path(), viaSdl, sdl), FileRead::Ok) << entry.path();
        ASSERT_EQ(plain.size(), viaSdl.size()) << entry.path();
        ASSERT_TRUE(plain == viaSdl) << entry.path();
        ++files;
        bytes += plain.size();
    }
    // These floors make the test fail when the folder is nearly empty, where the loop above would
    // have had little or nothing to compare.
    EXPECT_GT(files, 50u);
    EXPECT_GT(bytes, 1000000u) << "the levels, sounds and baked meshes are among them";
}

TEST(SdlFileSource, MissingFoldersAndEmptyFilesAnswerAsPlainFiles) {
    const fs::path dir = fs::temp_directory_path() / "hr-sdl-source";
    fs::create_directories(dir);
    std::ofstream(dir / "empty.json").close();
    SdlFileSource sdl;
    PlainFileSource plain;
    for (const fs::path& p : {dir / "absent.json", dir, dir / "empty.json"}) {
        // The two buffers start out different on purpose: if neither read touched its buffer, {1}
        // and {2} would still differ and the comparison below would fail.
        std::vector<uint8_t> a{1}, b{2};
        const FileRead ra = readWholeFile(p, a, plain);
        EXPECT_EQ(readWholeFile(p, b, sdl), ra) << p;
        EXPECT_EQ(a, b) << p;
    }
    // The loop above shows that the two sources agree; these lines pin down what the answer is. An
    // empty file is Ok with no bytes, not Missing.
    std::vector<uint8_t> none{1};
    EXPECT_EQ(readWholeFile(dir / "absent.json", none, sdl), FileRead::Missing);
    EXPECT_EQ(readWholeFile(dir / "empty.json", none, sdl), FileRead::Ok);
    EXPECT_TRUE(none.empty());
}

TEST(SdlFileSource, ResourcesParseTheSameContentThroughIt) {
    Resources plain(HR_SOURCE_CONTENT_DIR), viaSdl(HR_SOURCE_CONTENT_DIR);
    // The source is replaced before the first loadJson, so all four files parsed from viaSdl below
    // come through SDL.
    viaSdl.setFileSource(std::make_shared<SdlFileSource>());
    for (const char* file :
         {"scenes/GamePlay.json", "scenes/MainMenu.json", "Levels/Level20.json", "Horse/MyHorse0.json"})
        EXPECT_EQ(*plain.loadJson(file), *viaSdl.loadJson(file)) << file;
}

} // namespace
} // namespace hr::desktop
#endif
