// Content that used to hang, exhaust memory or cast out of range: each is one content error that
// names the file (and the place), and the game goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "effects/RandomSound.h"
#include "platform/AudioClip.h"
#include "platform/LoadError.h"
#include "platform/Resources.h"
#include "platform/SceneLoader.h"
#include "platform/SceneManager.h"
#include "race/GameManager.h"
#include "race/LevelController.h"
#include "race/PlayerPrefsManager.h"
#include "race/TimeDisplay.h"
#include "support/TempDir.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

std::string loadError(const std::function<void()>& load) {
    try {
        load();
    } catch (const LoadError& e) {
        return e.what();
    }
    return "(no error)";
}

void sparseFile(const fs::path& file, uintmax_t size) {
    { std::ofstream(file, std::ios::binary) << "{"; }
    fs::resize_file(file, size); // a hole: no disk is used
}

// A FIFO blocks an open or read forever and a sparse file of 64 GB claims that much memory:
// both are refused before anything is read, with the file's name.
TEST(ContentFile, OnlyRegularFilesWithinTheSizeOfTheirKindAreRead) {
    test::TempDir dir("content-files");
    fs::create_directories(dir.path() / "Levels");
    fs::create_directories(dir.path() / "sounds");
    ASSERT_EQ(::mkfifo((dir.path() / "Levels" / "Fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path() / "sounds" / "fifo.wav").c_str(), 0600), 0);
    sparseFile(dir.path() / "Levels" / "Huge.json", uintmax_t{64} << 30);
    sparseFile(dir.path() / "sounds" / "huge.wav", kMaxClipFileBytes + 1);
    sparseFile(dir.path() / "sounds" / "long.wav",
               kMaxContentFileBytes + 1); // large for JSON, fine for a clip
    { std::ofstream(dir.path() / "Levels" / "Fine.json") << R"({"name": "Fine"})"; }

    ::alarm(60); // the old read blocked on the FIFO: end the test rather than hang the suite
    Resources r(dir.path());
    EXPECT_EQ(loadError([&] { r.loadTemplate("Levels/Fifo"); }),
              "template 'Levels/Fifo': Levels/Fifo.json: is not a regular file");
    EXPECT_EQ(loadError([&] { r.loadJson("Levels/Huge.json"); }),
              "Levels/Huge.json: is 68719476736 bytes, more than the 16777216 a file of this kind may have");
    EXPECT_EQ(loadError([&] { AudioClip::load(r, "sounds/fifo"); }),
              "sounds/fifo.wav: is not a regular file");
    EXPECT_EQ(loadError([&] { AudioClip::load(r, "sounds/huge"); }),
              "sounds/huge.wav: is 67108865 bytes, more than the 67108864 a file of this kind may have");
    // Within its cap a clip is read and judged as a clip.
    EXPECT_EQ(loadError([&] { AudioClip::load(r, "sounds/long"); }).rfind("sounds/long.wav: ", 0), 0u);
    EXPECT_EQ(loadError([&] { r.loadTemplate("Levels/Fine"); }), "(no error)");
    ::alarm(0);
}

// A level time no race could have: one content error naming the component and the entry, and
// the clock keeps the time it had; the clock's text stays in range for any float.
TEST(RaceClock, AnAbsurdLevelTimeIsAContentErrorAndTheClockTextStaysInRange) {
    test::TestWorld w;
    PlayerPrefsManager::setCurrentLevel(1);
    auto* gm = w.scene().createObject("GameManager").addComponent<GameManager>();
    gm->leveltime = {60.0f, 1e30f};
    w.frames(3);
    EXPECT_EQ(w.engine->contentErrors(), 1);
    EXPECT_EQ(
        w.engine->lastContentError().rfind("scene 'Test': GameManager on 'GameManager': leveltime[1] = ", 0),
        0u)
        << w.engine->lastContentError();
    EXPECT_LE(gm->timeleft, 86400.0f);
    PlayerPrefsManager::setCurrentLevel(0);

    EXPECT_EQ(formatRaceTime(1e30f), "999:59");
    EXPECT_EQ(formatRaceTime(std::numeric_limits<float>::infinity()), "999:59");
    EXPECT_EQ(formatRaceTime(std::numeric_limits<float>::quiet_NaN()), "00:00");
    EXPECT_EQ(formatRaceTime(61.0f), "01:01");
}

// A content error found while the game runs says which scene file it came from, and text from
// content in it (an object's name, a path) cannot start a line of its own or drive the terminal.
TEST(ContentErrors, NameTheirSceneAndCannotForgeALine) {
    test::TestWorld w;
    w.scene().createObject("Mute\ncontent error: forged\x1b[2J").addComponent<RandomSound>();
    w.frames(1);
    EXPECT_EQ(
        w.engine->lastContentError(),
        "scene 'Test': RandomSound on 'Mute\\x0acontent error: forged\\x1b[2J', field sounds: no clips");

    const nlohmann::json level = {
        {"name", "Level"},
        {"components", {{{"type", "LevelController"}, {"levels_name", {"../Levels/Level1\x1b"}}}}}};
    TemplateData data{"Level", "Level.json", level};
    SceneObject* built = SceneLoader::buildTemplate(w.scene(), data, nullptr, nullptr, nullptr);
    w.scene().finishBuild({built});
    w.frames(1);
    EXPECT_EQ(w.engine->lastContentError().rfind("scene 'Test': LevelController on 'Level': ", 0), 0u)
        << w.engine->lastContentError();
    EXPECT_NE(w.engine->lastContentError().find("'Levels/../Levels/Level1\\x1b' refused"), std::string::npos)
        << w.engine->lastContentError();

    // In a scene loaded from its file, the file is named.
    test::TestWorld game;
    game.engine->scenes().loadNow("GamePlay");
    SceneObject* any = game.scene().find("GameManager");
    ASSERT_NE(any, nullptr);
    any->getComponent<GameManager>()->reportContentError("a test mistake");
    EXPECT_EQ(game.engine->lastContentError(), "scenes/GamePlay.json: a test mistake");
}

} // namespace
} // namespace hr
