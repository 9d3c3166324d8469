// The baked content: trees come back exactly as parsed, the build's pack is what a fresh bake of
// the content gives, and a changed, missing or damaged entry falls back to the JSON with one note.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/BakedContent.h"
#include "platform/LoadError.h"
#include "platform/Resources.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

using test::readFileBytes;
using test::writeFileBytes;

std::vector<uint8_t> encode(const nlohmann::json& v) {
    std::vector<uint8_t> out;
    encodeBakedValue(v, out);
    return out;
}

TEST(BakedValue, ComesBackAsTheParserGaveIt) {
    // Each text is parsed, baked and decoded: equal trees, the same number kinds, the same print.
    const char* cases[] = {
        R"(null)",
        R"([true, false, null])",
        R"({"neg": -1, "zero": 0, "big": 18446744073709551615, "min": -9223372036854775808})",
        R"([0.1, -0.0, 1e308, 5e-324, 2.5, -123456.789])",
        R"({"": "", "name": "Ren\u00e9 \"quoted\" \\ \u0000 nul", "nested": {"a": [[], {}, [[1]]]}})",
        R"({"z": 1, "a": 2, "m": {"y": [1, -2, 3.5], "b": "x"}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const nlohmann::json parsed = nlohmann::json::parse(text);
        const std::vector<uint8_t> bytes = encode(parsed);
        const nlohmann::json back = decodeBakedValue(bytes.data(), bytes.size());
        EXPECT_EQ(back, parsed);
        EXPECT_EQ(back.dump(), parsed.dump());
    }
    const nlohmann::json kinds = nlohmann::json::parse(R"([1, -1, 1.0])");
    const std::vector<uint8_t> bytes = encode(kinds);
    const nlohmann::json back = decodeBakedValue(bytes.data(), bytes.size());
    EXPECT_TRUE(back[0].is_number_unsigned());
    EXPECT_TRUE(back[1].is_number_integer() && !back[1].is_number_unsigned());
    EXPECT_TRUE(back[2].is_number_float());

    // Keys out of order or met twice (only a hand-made or damaged payload has them): every key
    // goes in its place, and a repeated one keeps its first value.
    const uint8_t unordered[] = {8, 4, 1, 'b', 4, 1, 1, 'a', 4, 2, 1, 'b', 4, 3, 1, 'c', 7, 1, 4, 4};
    EXPECT_EQ(decodeBakedValue(unordered, sizeof unordered),
              nlohmann::json::parse(R"({"a": 2, "b": 1, "c": [4]})"));
}

TEST(BakedValue, DamageIsRefusedNamingTheByte) {
    const std::vector<uint8_t> good = encode(nlohmann::json::parse(R"({"points": [[1, 2, 3], "abc"]})"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 2);
    std::vector<uint8_t> extra = good;
    extra.push_back(0);
    std::vector<uint8_t> badTag = good;
    badTag[0] = 0x41;
    // An array claiming a million items in four bytes.
    std::vector<uint8_t> hugeCount = {7, 0xc0, 0x84, 0x3d};
    std::vector<uint8_t> deep(600, 7);
    for (size_t i = 0; i < deep.size(); ++i)
        deep[i] = (i % 2 == 0) ? 7 : 1; // [ [ [ ... each of one item
    const Case cases[] = {
        {"cut short", cut, "past the end"},
        {"trailing bytes", extra, "bytes after the value"},
        {"unknown tag", badTag, "byte 1000: unknown value tag 65"},
        {"count past the end", hugeCount, "byte 1001: a count of 1000000 past the end"},
        {"too deep", deep, "nests deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            decodeBakedValue(c.bytes.data(), c.bytes.size(), 1000);
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("byte ", 0), 0u) << e.what();
        }
    }
}

// Decodes with the address space held to 1 GB beyond what the process has mapped: 0 when refused
// as running past the end, 3 when it ran out of memory.
int decodeWithAddressSpaceLimit(const std::vector<uint8_t>& bytes) {
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
    const rlimit l{limit, limit};
    setrlimit(RLIMIT_AS, &l);
    try {
        decodeBakedValue(bytes.data(), bytes.size());
    } catch (const std::runtime_error& e) {
        return std::string(e.what()).find("past the end") != std::string::npos ? 0 : 2;
    } catch (const std::bad_alloc&) {
        return 3;
    }
    return 4;
}

// A count is a claim, not a size: nested arrays must not reserve room for what they claim before
// the items are there.
TEST(BakedValueDeathTest, NestedCountsDoNotReserveBeyondTheFile) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address space limit";
#endif
#endif
    // 255 arrays, each claiming almost the whole megabyte, then nulls: the innermost holds its
    // items, the one around it runs out.
    const size_t total = size_t(1) << 20;
    const uint64_t claim = total - 2000;
    std::vector<uint8_t> bytes;
    for (int depth = 0; depth < 255; ++depth) {
        bytes.push_back(7);
        for (uint64_t v = claim;; v >>= 7) {
            bytes.push_back(uint8_t(v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
            if (v < 0x80) break;
        }
    }
    bytes.resize(total, 0);
    EXPECT_EXIT(std::_Exit(decodeWithAddressSpaceLimit(bytes)), testing::ExitedWithCode(0), "");
}

#ifdef HR_BAKED_CONTENT
TEST(BakedPack, TheBuildsPackIsAFreshBakeOfTheContent) {
    std::vector<std::string> skipped;
    const std::vector<uint8_t> fresh = bakeContentPack(HR_SOURCE_CONTENT_DIR, &skipped);
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    EXPECT_TRUE(readFileBytes(HR_BAKED_CONTENT) == fresh)
        << "baked/content.bin differs from a bake of the content: build the content_pack target";
    // And every level comes out of it as its JSON parses.
    Resources baked(HR_SOURCE_CONTENT_DIR), text(HR_SOURCE_CONTENT_DIR);
    std::vector<std::string> notes;
    baked.useBakedContent(std::make_shared<BakedContent>(HR_BAKED_CONTENT),
                          [&](const std::string& line, bool) { notes.push_back(line); });
    for (int level = 1; level <= 20; ++level) {
        const std::string path = "Levels/Level" + std::to_string(level);
        EXPECT_EQ(baked.loadTemplate(path).data()->root, text.loadTemplate(path).data()->root) << path;
    }
    EXPECT_EQ(baked.bakedFileCount(), 20u);
    EXPECT_TRUE(notes.empty()) << notes.front();
}
#endif

// A small content folder with its pack, read through Resources.
struct PackFixture {
    test::TempDir dir{"baked"};
    fs::path content = dir / "content";
    fs::path pack = dir / "content.bin";
    std::vector<std::pair<std::string, bool>> notes;

    PackFixture() {
        dir.write("content/Props/Box.json",
                  R"({"name": "Box", "components": [{"type": "Collider", "size": [1, 2, 3]}]})");
        dir.write("content/scenes/Menu.json", R"({"name": "Menu", "objects": []})");
        dir.write("content/Broken.json", R"({"name": "Broken", )");
        std::vector<std::string> skipped;
        writeFileBytes(pack, bakeContentPack(content, &skipped));
        EXPECT_EQ(skipped, std::vector<std::string>{"Broken.json"});
    }
    std::unique_ptr<Resources> resources() {
        auto r = std::make_unique<Resources>(content);
        r->useBakedContent(
            std::make_shared<BakedContent>(pack),
            [this](const std::string& line, bool damaged) { notes.emplace_back(line, damaged); });
        return r;
    }
};

TEST(BakedPack, FilesComeFromThePackUnlessChanged) {
    PackFixture f;
    auto r = f.resources();
    EXPECT_EQ(r->loadTemplate("Props/Box").data()->root["components"][0]["size"][2], 3);
    EXPECT_EQ((*r->loadJson("scenes/Menu.json"))["name"], "Menu");
    EXPECT_EQ(r->bakedFileCount(), 2u);
    EXPECT_TRUE(f.notes.empty());

    // Edited after the bake: the JSON on disk wins, with one note naming the file.
    f.dir.write("content/Props/Box.json", R"({"name": "Box", "components": []})");
    auto again = f.resources();
    EXPECT_TRUE(again->loadTemplate("Props/Box").data()->root["components"].empty());
    EXPECT_EQ(again->bakedFileCount(), 0u);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_EQ(f.notes[0].first, "Props/Box.json: read as JSON (changed since content.bin was made)");
    EXPECT_FALSE(f.notes[0].second);
}

TEST(BakedPack, TreesReadAheadAreTakenOverWhenTheyCameFromThePack) {
    // The option checks read the gameplay scene before the session exists; the session takes that
    // tree over instead of decoding it again, but reads (and notes) again what was parsed as text.
    PackFixture f;
    auto ahead = f.resources();
    const std::shared_ptr<const nlohmann::json> menu = ahead->loadJson("scenes/Menu.json");
    f.dir.write("content/Props/Box.json", R"({"name": "Box", "components": []})");
    ahead->loadJson("Props/Box.json");
    ASSERT_EQ(f.notes.size(), 1u);

    auto session = f.resources();
    session->adoptBakedTrees(std::move(*ahead));
    EXPECT_EQ(session->loadJson("scenes/Menu.json"), menu);
    EXPECT_EQ(session->bakedFileCount(), 0u);
    EXPECT_TRUE(session->loadJson("Props/Box.json")->at("components").empty());
    ASSERT_EQ(f.notes.size(), 2u);
    EXPECT_EQ(f.notes[1].first, f.notes[0].first);

    // Another content folder's trees are not this one's.
    test::TempDir other{"baked-other"};
    other.write("content/scenes/Menu.json", R"({"name": "Other", "objects": []})");
    auto elsewhere = std::make_unique<Resources>(other / "content");
    elsewhere->useBakedContent(std::make_shared<BakedContent>(f.pack), nullptr);
    auto fresh = f.resources();
    fresh->loadJson("scenes/Menu.json");
    elsewhere->adoptBakedTrees(std::move(*fresh));
    EXPECT_EQ((*elsewhere->loadJson("scenes/Menu.json"))["name"], "Other");
}

TEST(BakedPack, ContentErrorsOfTheJsonReadAsBefore) {
    // A file the bake left out is parsed, and its mistake is told exactly as without a pack.
    PackFixture f;
    std::string withPack, without;
    try {
        f.resources()->loadTemplate("Broken");
    } catch (const LoadError& e) {
        withPack = e.what();
    }
    try {
        Resources(f.content).loadTemplate("Broken");
    } catch (const LoadError& e) {
        without = e.what();
    }
    EXPECT_NE(without.find("Broken.json: malformed JSON at byte"), std::string::npos) << without;
    EXPECT_EQ(withPack, without);
}

TEST(BakedPack, ADamagedPackIsNamedWithItsByteAndTheJsonIsRead) {
    const std::vector<uint8_t> good = [] {
        PackFixture f;
        return readFileBytes(f.pack);
    }();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* note;
    };
    const Case cases[] = {
        {"a payload byte flipped", [](std::vector<uint8_t>& b) { b[b.size() - 3] ^= 0x20; },
         "does not match its hash"},
        {"an index byte flipped", [](std::vector<uint8_t>& b) { b[30] ^= 0x01; },
         "damaged at byte 24: its index does not match its hash"},
        {"another format version", [](std::vector<uint8_t>& b) { b[4] = 99; },
         "format version 99, this game reads version 1"},
        {"not a pack", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "damaged at byte 0"},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, "lies past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackFixture f;
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        writeFileBytes(f.pack, bytes);
        auto r = f.resources();
        // Whatever is damaged, both files still load, right, from their JSON.
        EXPECT_EQ(r->loadTemplate("Props/Box").data()->root["components"][0]["size"][1], 2);
        EXPECT_EQ((*r->loadJson("scenes/Menu.json"))["name"], "Menu");
        // One note, naming the pack and the byte.
        ASSERT_EQ(f.notes.size(), 1u);
        EXPECT_TRUE(f.notes[0].second);
        EXPECT_NE(f.notes[0].first.find(f.pack.string()), std::string::npos) << f.notes[0].first;
        EXPECT_NE(f.notes[0].first.find(c.note), std::string::npos) << f.notes[0].first;
    }
}

} // namespace
} // namespace hr
