// Every content read goes through the Resources' file source, so a front end that installs its own
// (SDL's, which opens a phone app's packed assets) sees every JSON file, sound clip and baked mesh.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/AudioClip.h"
#include "platform/LoadError.h"
#include "platform/NavMesh.h"
#include "platform/Scene.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

// Files held in memory by path, nothing on disk; every open is noted.
class MemorySource final : public FileSource {
public:
    std::map<fs::path, std::vector<uint8_t>> files;
    mutable std::vector<fs::path> opened;

    std::unique_ptr<FileReader> open(const fs::path& file) const override {
        opened.push_back(file);
        auto it = files.find(file);
        if (it == files.end()) return nullptr;
        struct Reader final : FileReader {
            const std::vector<uint8_t>& bytes;
            size_t at = 0;
            explicit Reader(const std::vector<uint8_t>& b) : bytes(b) {}
            int64_t size() override { return int64_t(bytes.size()); }
            size_t read(void* into, size_t count) override {
                const size_t n = std::min(count, bytes.size() - at);
                std::copy_n(bytes.data() + at, n, static_cast<uint8_t*>(into));
                at += n;
                return n;
            }
        };
        return std::make_unique<Reader>(it->second);
    }
};

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(FileSource, JsonTemplatesAndClipsComeFromTheInstalledSourceNotTheDisk) {
    const fs::path root = fs::temp_directory_path() / "hr-file-source-empty";
    fs::create_directories(root);
    std::vector<uint8_t> wav;
    ASSERT_EQ(readWholeFile(fs::path(HR_SOURCE_CONTENT_DIR) / "sounds" / "collect.wav", wav), FileRead::Ok);
    auto source = std::make_shared<MemorySource>();
    source->files[root / "scenes/Only.json"] = bytesOf(R"({"objects": []})");
    source->files[root / "Props/Thing.json"] = bytesOf(R"({"name": "Thing"})");
    source->files[root / "sounds/collect.wav"] = wav;
    source->files[root / "Bad.json"] = bytesOf("{nope");

    Resources r(root);
    r.setFileSource(source);
    EXPECT_EQ(r.loadJson("scenes/Only.json")->at("objects").size(), 0u);
    EXPECT_EQ(r.loadTemplate("Props/Thing").data()->root.at("name"), "Thing");
    auto clip = AudioClip::load(r, "sounds/collect");
    ASSERT_TRUE(clip);
    EXPECT_EQ(source->opened.size(), 3u);
    // The clip's samples too, when first asked for.
    EXPECT_GT(clip->samples().size(), 0u);
    ASSERT_EQ(source->opened.size(), 4u);
    EXPECT_EQ(source->opened.back(), root / "sounds/collect.wav");

    // What the source lacks or serves malformed is reported as for plain files.
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c : {Case{"Missing.json", "Missing.json: file not found"},
                          Case{"Bad.json", "Bad.json: malformed JSON"}}) {
        try {
            r.loadJson(c.file);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(FileSource, ARaceLoadsItsScenesSoundsAndBakedMeshThroughTheSource) {
    // The real files, opened through a source that notes each one.
    struct Noting final : FileSource {
        PlainFileSource plain;
        mutable std::set<std::string> extensions;
        mutable int opens = 0;
        std::unique_ptr<FileReader> open(const fs::path& file) const override {
            ++opens;
            extensions.insert(file.extension().string());
            return plain.open(file);
        }
    };
    test::TestWorld w;
    auto noting = std::make_shared<Noting>();
    w.engine->resources().setFileSource(noting);
    PlayerPrefsManager::setCurrentLevel(0);
    w.engine->scenes().loadNow("GamePlay");
    w.frames(2);
    EXPECT_EQ(w.engine->contentErrors(), 0) << w.engine->lastContentError();
    EXPECT_TRUE(w.engine->scene().system<NavigationSystem>().isBaked());
    EXPECT_EQ(noting->extensions, (std::set<std::string>{".json", ".nav", ".wav"}));
    EXPECT_GT(noting->opens, 10);
}

} // namespace
} // namespace hr
