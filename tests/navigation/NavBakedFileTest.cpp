// Meshes baked ahead into a file that a NavSurface names: used when the file was baked from the
// scene's geometry and settings, otherwise the scene bakes; a bad file is one content error
// naming it and the place, then the scene bakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <recastnavigation/DetourNavMesh.h>

#include "navigation/NavWorld.h"

namespace hr::test {
namespace {

namespace fs = std::filesystem;

// Looks for the text as a substring of each log line and stops at the first match, so callers need
// to give only the fixed part of a message.
bool logMentions(const Log& log, const std::string& text) {
    for (auto& l : log.lines())
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

// A content folder of its own with Levels/Track.nav, baked from the track built by `build`.
struct BakedFileFixture : ::testing::Test {
    fs::path root;
    // The reference bake made in SetUp. Tests compare their own result with it and derive damaged
    // files from it.
    std::vector<uint8_t> bytes;
    int polygons = 0;

    // Bakes the standard track in a world of its own and writes the result as the file the tests
    // will find. A fatal failure here skips the test body, so no test runs against a half-made
    // folder.
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("hr-navfile-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "Levels");
        EngineWorld w(root.string());
        build(w);
        auto& nav = w.scene().system<NavigationSystem>();
        // The surface already names Levels/Track, which does not exist yet. Switching files off
        // before the bake makes the reference come from the geometry alone.
        nav.setBakedFilesEnabled(false);
        ASSERT_TRUE(nav.bake());
        bytes = nav.bakeData();
        polygons = nav.polygonCount();
        write(bytes);
    }
    void TearDown() override { fs::remove_all(root); }

    // Replaces the whole file, since opening the stream truncates it. The stream closes on return,
    // so a world created afterwards reads the complete content; an empty vector leaves a file of
    // zero bytes.
    void write(const std::vector<uint8_t>& b) {
        std::ofstream out(root / "Levels" / "Track.nav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    // A 10 x 60 m track with a hurdle; `length` changes its geometry.
    static void build(EngineWorld& w, float length = 60.0f, std::string baked = "Levels/Track") {
        SceneObject& t = w.scene().createObject("Track");
        // Half of the box's 1 m height, which puts the walking surface at y 0.
        t.transform().setPosition({0, -0.5f, 0});
        auto* s = t.addComponent<NavSurface>();
        s->baked = std::move(baked);
        s->setBox({10, 1, length});
        SceneObject& h = w.scene().createObject("Hurdle");
        auto* o = h.addComponent<NavObstacle>();
        // Wider than the 10 m track, so an enabled hurdle closes it from side to side.
        o->size = {12, 2, 0.4f};
        o->center = {0, 1, 0};
    }
};

TEST_F(BakedFileFixture, MatchingFileIsUsedInsteadOfABake) {
    EngineWorld w(root.string());
    build(w);
    auto& nav = w.scene().system<NavigationSystem>();
    EXPECT_EQ(nav.bakedFile(), "Levels/Track");
    SceneObject& o = w.scene().createObject("Horse");
    o.transform().setPosition({0, 0, -20});
    auto* a = o.addComponent<NavAgent>();
    a->speed = 5;
    // The first need for a mesh, and so the moment the file is loaded. The counters below show
    // that the file answered it and Recast did not run.
    ASSERT_TRUE(a->setDestination({0, 0, 20}));
    EXPECT_EQ(nav.bakedFileLoads(), 1);
    EXPECT_EQ(nav.recastBakeCount(), 0);
    EXPECT_EQ(nav.polygonCount(), polygons);
    EXPECT_EQ(nav.bakeData(), bytes);
    // 10 s at 5 m/s would cover 50 m, more than the 40 m to the goal, so only the hurdle can keep
    // the horse before z 0. Once it is disabled, the same time is enough for the remaining 20 m or
    // so.
    w.runSeconds(10.0);
    EXPECT_LT(a->transform().position().z, -0.5f) << "the hurdle in the file's mesh blocks";
    w.scene().find("Hurdle")->getComponent<NavObstacle>()->setEnabled(false);
    w.runSeconds(10.0);
    EXPECT_TRUE(a->hasArrived());
    EXPECT_EQ(w.engine->contentErrors(), 0) << w.engine->lastContentError();
}

// A stale or missing file is an ordinary situation while a level is being edited: it gives a log
// line, no content error, and the scene bakes for itself.
TEST_F(BakedFileFixture, StaleOrMissingFileGivesOneLogLineAndABake) {
    struct Case {
        const char* what;
        float length;
        bool removeFile;
        const char* line;
    } cases[] = {
        {"other geometry", 80.0f, false, "Levels/Track.nav was baked from other geometry or settings"},
        {"no file", 60.0f, true, "Levels/Track.nav is not in the content folder"},
    };
    // The order of the cases matters. The stale case needs the file from SetUp, made for 60 m
    // while the scene is 80 m long; the second case deletes it and nothing writes it back.
    for (auto& c : cases) {
        if (c.removeFile) fs::remove(root / "Levels" / "Track.nav");
        EngineWorld w(root.string());
        build(w, c.length);
        auto& nav = w.scene().system<NavigationSystem>();
        ASSERT_TRUE(nav.bake()) << c.what;
        EXPECT_EQ(nav.recastBakeCount(), 1) << c.what;
        EXPECT_EQ(nav.bakedFileLoads(), 0) << c.what;
        // Counts the lines of this category, so a second message about the same file would fail
        // even if the expected one is there.
        EXPECT_EQ(w.engine->log().count("navigation"), 1u) << c.what;
        EXPECT_TRUE(logMentions(w.engine->log(), c.line)) << c.what;
        EXPECT_EQ(w.engine->contentErrors(), 0) << c.what << ": " << w.engine->lastContentError();
    }
}

TEST_F(BakedFileFixture, DamagedFileIsOneErrorNamingItThenABake) {
    // The cut at byte 200 needs at least that many bytes, and has to fall inside the first tile.
    ASSERT_GT(bytes.size(), 200u);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + n); };
    // Inverting one bit always changes the byte. The checksum stays as it was, which is what this
    // case is about.
    auto flip = [&](size_t at) {
        auto b = bytes;
        b[at] ^= 0x40;
        return b;
    };
    // Writes the value with its lowest byte first, so 0x12345678 becomes 78 56 34 12. The checksum
    // is not updated, yet the cases built this way expect messages about the field itself: those
    // checks have to report before the checksum does.
    auto put32 = [&](size_t at, uint32_t v) {
        auto b = bytes;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    auto longer = bytes;
    longer.insert(longer.end(), {1, 2, 3});
    // The checksum guards against accidents, not against a file made to pass it: with the checksum
    // recomputed, a tile whose indices point outside it is still refused before Detour sees it.
    constexpr size_t kTile = 24 + 28 + 12; // file header, mesh header, the first tile's own header
    dtMeshHeader h;
    // Copied out because the tile is only a run of bytes in the vector, not a dtMeshHeader object
    // that could be accessed in place.
    std::memcpy(&h, bytes.data() + kTile, sizeof h);
    // The cases below patch polygon 1 and bounding-volume node 0, so both must exist in this tile.
    ASSERT_GT(h.polyCount, 1);
    ASSERT_GT(h.bvNodeCount, 0);
    // Rounds up to a multiple of four, as Detour does for each section of a tile: 5 becomes 8, and
    // 8 stays 8.
    auto align = [](size_t n) { return (n + 3) & ~size_t(3); };
    // The offsets follow the order of a Detour tile: header, vertices of three floats, polygons,
    // links, detail meshes, detail vertices, detail triangles of four bytes, bounding-volume
    // nodes. Leaving out a section or its padding would make the patches below hit the wrong
    // field.
    const size_t polys = kTile + align(sizeof h) + align(size_t(h.vertCount) * 12);
    const size_t details =
        polys + align(size_t(h.polyCount) * sizeof(dtPoly)) + align(size_t(h.maxLinkCount) * sizeof(dtLink));
    const size_t bvNodes = details + align(size_t(h.detailMeshCount) * sizeof(dtPolyDetail)) +
                           align(size_t(h.detailVertCount) * 12) + align(size_t(h.detailTriCount) * 4);
    // Overwrites n bytes in a copy and then stores a matching checksum at byte 16. The hash starts
    // at byte 24, so it does not cover itself. Without this step each patched file would be
    // stopped by the checksum and the index checks would not be reached.
    auto patched = [&](size_t at, const void* v, size_t n) {
        auto b = bytes;
        std::memcpy(b.data() + at, v, n);
        uint64_t hash = 1469598103934665603ull; // the file's FNV-1a over everything after its header
        for (size_t i = 24; i < b.size(); ++i)
            hash = (hash ^ b[i]) * 1099511628211ull;
        std::memcpy(b.data() + 16, &hash, 8);
        return b;
    };
    // The vertex number is past the tile's last one. The neighbour value stays below 0x8000, the
    // bit Detour uses for links to other tiles, so it is read as a plain polygon index.
    const uint16_t farVertex = static_cast<uint16_t>(h.vertCount + 100), farNeighbour = 0x7000;
    // One more than the six vertices a Detour polygon has room for.
    const uint8_t sevenVerts = 7;
    // At four bytes per triangle this start lies at 2^32, which wraps to 0 in 32 bits. A range
    // check done on 32-bit byte offsets would let it through.
    const uint32_t farDetail = 1u << 30;
    // Positive on purpose: a node with a negative index is an inner node in Detour, while zero and
    // above names a polygon.
    const int farLeaf = h.polyCount + 5;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string message;
    } cases[] = {
        {"empty", {}, "Levels/Track.nav: it ends at byte 0, inside the header"},
        {"cut in the header", cut(10), "Levels/Track.nav: it ends at byte 10, inside the header"},
        {"cut in a tile", cut(200), "it ends at byte 200, inside tile 1 of "},
        {"cut in the obstacle list", cut(bytes.size() - 3), "inside the polygons of obstacle 1 of 1"},
        {"trailing bytes", longer, "3 bytes follow the end of the mesh"},
        {"not a mesh file", put32(0, 0x12345678), "not a navigation mesh file"},
        {"other version", put32(4, 99), "format version 99, this game reads version"},
        {"changed byte", flip(24 + 28 + 12 + 150), "its checksum does not match"},
        {"tile size", put32(24 + 28 + 8, 40), "tile 1 of "},
        {"tile slots", put32(24 + 16, 3), "its mesh header at byte 24 is not valid"},
        {"vertex index", patched(polys + offsetof(dtPoly, verts) + 2, &farVertex, 2),
         "at byte 64: polygon 0 names vertex " + std::to_string(farVertex)},
        {"neighbour index", patched(polys + sizeof(dtPoly) + offsetof(dtPoly, neis), &farNeighbour, 2),
         "polygon 1 names neighbour"},
        {"vertex count", patched(polys + offsetof(dtPoly, vertCount), &sevenVerts, 1),
         "polygon 0 has 7 vertices"},
        {"detail mesh", patched(details + offsetof(dtPolyDetail, triBase), &farDetail, 4),
         "the detail mesh of polygon 0 lies outside"},
        {"bounding-volume leaf", patched(bvNodes + offsetof(dtBVNode, i), &farLeaf, 4),
         "bounding-volume node 0"},
    };
    // Each round overwrites the file and starts a new world, so neither a mesh nor an error count
    // carries over from the case before.
    for (auto& c : cases) {
        write(c.file);
        EngineWorld w(root.string());
        build(w);
        auto& nav = w.scene().system<NavigationSystem>();
        ASSERT_TRUE(nav.bake()) << c.what;
        EXPECT_EQ(nav.recastBakeCount(), 1) << c.what;
        // The fallback has to give the same mesh as the fixture's own bake, not merely some mesh.
        EXPECT_EQ(nav.polygonCount(), polygons) << c.what;
        EXPECT_EQ(w.engine->contentErrors(), 1) << c.what;
        const std::string& m = w.engine->lastContentError();
        EXPECT_EQ(m.rfind("scene 'Test': Levels/Track.nav: ", 0), 0u) << c.what << ": " << m;
        EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
        EXPECT_NE(m.find("the mesh is baked here instead"), std::string::npos) << c.what << ": " << m;
    }
}

// A FIFO in the mesh's place would block the read forever: only regular files are read.
TEST_F(BakedFileFixture, AFileThatIsNotRegularIsRefusedWithoutBlocking) {
    // SetUp left a regular file under this name, and mkfifo fails when the path exists.
    fs::remove(root / "Levels" / "Track.nav");
    ASSERT_EQ(::mkfifo((root / "Levels" / "Track.nav").c_str(), 0600), 0);
    EngineWorld w(root.string());
    build(w);
    auto& nav = w.scene().system<NavigationSystem>();
    ASSERT_TRUE(nav.bake());
    EXPECT_EQ(nav.recastBakeCount(), 1);
    // Only the start of the message is compared: the error must name the scene and the file,
    // whatever reason follows.
    EXPECT_EQ(w.engine->lastContentError().rfind("scene 'Test': Levels/Track.nav: ", 0), 0u)
        << w.engine->lastContentError();
}

TEST_F(BakedFileFixture, PathOutsideTheContentFolderIsRefused) {
    EngineWorld w(root.string());
    // From the content folder, this name leads to its parent. The message quotes it as the surface
    // gives it, and the bake still goes ahead.
    build(w, 60.0f, "../Track");
    auto& nav = w.scene().system<NavigationSystem>();
    ASSERT_TRUE(nav.bake());
    EXPECT_EQ(nav.recastBakeCount(), 1);
    EXPECT_EQ(w.engine->contentErrors(), 1);
    EXPECT_NE(w.engine->lastContentError().find("'../Track' refused"), std::string::npos)
        << w.engine->lastContentError();
}

TEST_F(BakedFileFixture, TheContentBuildCanSwitchFilesOff) {
    EngineWorld w(root.string());
    build(w);
    auto& nav = w.scene().system<NavigationSystem>();
    // Must come before the bake, which is where the file would be picked up. The geometry matches
    // the file here, so without the switch it would be loaded and both counters would differ.
    nav.setBakedFilesEnabled(false);
    ASSERT_TRUE(nav.bake());
    EXPECT_EQ(nav.recastBakeCount(), 1);
    EXPECT_EQ(nav.bakedFileLoads(), 0);
    // The reference bytes come from a separate world in SetUp, so this compares two independent
    // bakes of the same level.
    EXPECT_EQ(nav.bakeData(), bytes) << "a bake is deterministic";
}

} // namespace
} // namespace hr::test
