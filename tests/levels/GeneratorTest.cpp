// The level generator: the committed content is exactly what the committed description gives,
// and a mistake in the description is reported with the file and the place.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "levelgen/Generator.h"
#include "levelgen/Json.h"

namespace hr {
namespace {

using namespace levelgen;
using Json = nlohmann::json;

// Binary mode keeps line endings as they are on disk, so the comparisons below are byte for byte.
// A file that cannot be opened reads as an empty string and not as an error; it then shows up as a
// mismatch in the test that compares it.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string contentFile(const std::string& rel) {
    return std::string(HR_SOURCE_CONTENT_DIR) + "/" + rel;
}

// Three checks of different strictness: each generated file must equal the committed one as a
// whole, the gameplay scene must come through the patch unchanged, and the document need only
// contain the table.
TEST(LevelGenerator, CommittedContentMatchesTheDescription) {
    Generated g = generate(loadDescription(HR_LEVELGEN_DESCRIPTION));
    int levels = 0, envs = 0, materials = 0;
    for (auto& f : g.files) {
        // With position 0 rfind looks at the start of the path alone, so this is a prefix test
        // whose bool adds 0 or 1 to the count.
        levels += f.path.rfind("Levels/", 0) == 0;
        envs += f.path.rfind("Env/", 0) == 0;
        materials += f.path.rfind("Materials/", 0) == 0;
        // A mismatch means someone edited generated files or the description without running
        // `cmake --build build --target levels`.
        EXPECT_TRUE(readText(contentFile(f.path)) == f.text)
            << f.path << " differs from what levels.json gives";
    }
    // Without these counts a generator that returned no files would pass, because the loop above
    // would have compared nothing.
    EXPECT_EQ(levels, 20);
    EXPECT_EQ(envs, 2);
    EXPECT_GT(materials, 0);
    std::string scene = readText(contentFile("scenes/GamePlay.json"));
    // The scene is only partly generated, so it is compared with its own patched text: the patch
    // changes nothing when the arrays already hold the current numbers in the layout the patch
    // writes.
    EXPECT_TRUE(patchGamePlay(scene, "scenes/GamePlay.json", g.stats) == scene)
        << "leveltime / level_coins in the gameplay scene differ from levels.json";
    std::string doc = readText(std::string(HR_SOURCE_CONTENT_DIR) + "/../docs/LEVELS.md");
    EXPECT_NE(doc.find(statsTable(g.stats)), std::string::npos)
        << "the table in docs/LEVELS.md is out of date";
}

// The input arrays come in different shapes (spread over lines, empty, on one line) and must all
// end in the same layout. The neighbours "a" and "z" must come back character for character.
TEST(LevelGenerator, PatchTouchesOnlyItsArrays) {
    const std::string medals = " \"goldTime\": [],\n \"silverTime\": [1],\n \"bronzeTime\": [],\n";
    std::string scene =
        "{\n \"a\": [\n  1\n ],\n \"leveltime\": [\n  75,\n  81\n ],\n \"level_coins\": [],\n" + medals +
        " \"z\": 2\n}\n";
    LevelStats a, b;
    a.limit = 39;
    a.coins = 100;
    b.limit = 43;
    b.coins = 125;
    // Only the first level gets medal times. The second keeps its defaults, which the expected
    // text shows as 0.0, while limits and coins are written without a decimal point.
    a.gold = 26.5;
    a.silver = 28.6;
    a.bronze = 31.2;
    EXPECT_EQ(patchGamePlay(scene, "x.json", {a, b}),
              "{\n \"a\": [\n  1\n ],\n \"leveltime\": [\n  39,\n  43\n ],\n \"level_coins\": [\n  100,\n  "
              "125\n ],\n"
              " \"goldTime\": [\n  26.5,\n  0.0\n ],\n \"silverTime\": [\n  28.6,\n  0.0\n ],\n"
              " \"bronzeTime\": [\n  31.2,\n  0.0\n ],\n \"z\": 2\n}\n");
    try {
        // This scene has "leveltime" but no "level_coins", so the error must name the missing key
        // along with the file name passed in.
        patchGamePlay("{\"leveltime\": [1]}", "scenes/GamePlay.json", {a});
        FAIL() << "a missing array must be reported";
    } catch (const DescriptionError& e) {
        EXPECT_NE(std::string(e.what()).find("scenes/GamePlay.json: \"level_coins\""), std::string::npos)
            << e.what();
    }
}

// Rounding happens before the text is made: 1.23456 becomes 1.235 and 359.9996 becomes 360. A tiny
// negative such as -0.0004 must come out as "0", without a minus sign, and whole numbers carry no
// decimals.
TEST(LevelGenerator, NumbersAreRoundedToMillimetres) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {{1.23456, "1.235"}, {-0.0004, "0"}, {2.0, "2"},
                 {-7.5, "-7.5"},     {1e-9, "0"},    {359.9996, "360"}};
    for (auto& c : cases)
        EXPECT_EQ(writeJson(num(c.in)), std::string(c.out) + "\n") << c.in;
    // 0.1 + 0.2 is not exactly 0.3 in a double, so this shows that vectors are rounded too. It
    // also fixes the layout: vectors stay on one line inside their array.
    OJson o;
    o["v"] = OJson::array({vec(glm::dvec3(0.1 + 0.2, 1, 2)), vec(glm::dvec3(0, 0, 0))});
    EXPECT_EQ(writeJson(o), "{\n \"v\": [\n  [0.3, 1, 2], [0, 0, 0]\n ]\n}\n");
}

// A mistake in the description names the file and the JSON path of the value at fault.
TEST(LevelGenerator, DescriptionMistakesNameTheirPlace) {
    // The committed description is the starting point, so the cases depend on its present levels:
    // an edit of levels.json can move a hurdle or a jump that a case below counts on.
    Json base = Json::parse(readText(HR_LEVELGEN_DESCRIPTION));
    struct Case {
        const char* what;
        // Changes a copy of the description so that it holds the mistake; the message below is a
        // part of the expected error, not all of it.
        std::function<void(Json&)> edit;
        const char* message;
    } cases[] = {
        {"unknown key", [](Json& d) { d["levels"][0]["speed"] = 3; }, "/levels/0/speed: unknown key"},
        {"width", [](Json& d) { d["levels"][1]["width"] = 30; }, "/levels/1/width: 30 is outside 14 .. 20"},
        {"hurdle kind", [](Json& d) { d["levels"][0]["hurdles"][0][1] = "wall"; },
         "/levels/0/hurdles/0/1: unknown hurdle kind"},
        {"hurdle past finish", [](Json& d) { d["levels"][0]["hurdles"][1][0] = 290; },
         "/levels/0/hurdles/1: a hurdle stands between"},
        {"hurdles too close", [](Json& d) { d["levels"][0]["hurdles"][1][0] = 80; },
         "/levels/0/hurdles/1: hurdles are in order"},
        {"water too long", [](Json& d) { d["levels"][2]["water"][0][1] = 15; },
         "/levels/2/water/0/1: 15 is outside 6 .. 12"},
        {"water on a hurdle", [](Json& d) { d["levels"][2]["water"][0][0] = 200; },
         "/levels/2/water/0: a hurdle at"},
        {"hit in the fence", [](Json& d) { d["levels"][4]["hits"][0][1] = -8; },
         "/levels/4/hits/0: an obstacle sits at most 6.5 m"},
        {"too long segments", [](Json& d) { d["levels"][0]["length"] = 250; },
         "/levels/0/length: the track segments"},
        {"bent start",
         [](Json& d) {
             // Pairs that begin with a string make a JSON object, so this is one arc segment in
             // place of the opening straight.
             d["levels"][3]["track"][0] = {{"left", 20}, {"radius", 100}};
         },
         "/levels/3/track/0: every track opens with a straight"},
        {"tight arc", [](Json& d) { d["levels"][3]["track"][1]["radius"] = 10; },
         "/levels/3/track/1/radius: 10 is outside"},
        {"track crosses itself",
         [](Json& d) {
             // Two right half circles of radius 30 bring the track back onto its first straight:
             // up 60 m, across, back 30 m, across again, then 60 m up over ground already used.
             d["levels"][2]["track"] =
                 Json::parse(R"([{"straight": 60}, {"right": 180, "radius": 30}, {"straight": 30},
                                                       {"right": 180, "radius": 30}, {"straight": 60}])");
             // The segments add up to about 338 m (60 + 94 + 30 + 94 + 60), well under 500, so the
             // length is not what gets reported.
             d["levels"][2]["length"] = 500;
         },
         "/levels/2/track: the track runs within"},
        {"water jump too long", [](Json& d) { d["levels"][7]["waterJumps"][0][1] = 8; },
         "/levels/7/waterJumps/0/1: 8 is outside 3 .. 6"},
        {"water jump on a hurdle", [](Json& d) { d["levels"][7]["waterJumps"][0][0] = 545; },
         "/levels/7/waterJumps/0: the hurdle at 555.0 m"},
        {"water jump in a run-up", [](Json& d) { d["levels"][7]["waterJumps"][0][0] = 300; },
         "/levels/7/waterJumps/0: the obstacle at 298.0 m"},
        {"water jumps too close",
         [](Json& d) {
             // These pairs begin with numbers, so they make an array of arrays: two jumps, at 130
             // m and 150 m.
             d["levels"][7]["waterJumps"] = {{130, 4}, {150, 4}};
         },
         "/levels/7/waterJumps/1: water jumps are in order"},
        {"water jump the rivals would not reach",
         [](Json& d) {
             // The track turns back, so its start lies nearer the rivals' target than the bank.
             d["levels"][1]["track"] =
                 Json::parse(R"([{"straight": 150}, {"right": 180, "radius": 30}, {"straight": 150}])");
             // The former length goes with the former track; the new segments add up to about 394
             // m.
             d["levels"][1].erase("length");
             d["levels"][1]["waterJumps"] = {{120, 4}};
         },
         "/levels/1/waterJumps/0: the track at -12.0 m comes nearer the rivals' target"},
        {"material", [](Json& d) { d["environments"][0]["ground"] = "Lava"; },
         "/environments/0/ground: no material named \"Lava\""},
        {"texture", [](Json& d) { d["materials"]["Dirt"]["texture"] = "mud"; },
         "/materials/Dirt/texture: unknown texture"},
        {"uncovered level",
         [](Json& d) {
             // The pair is the first and last level of the environment, so starting at 12 leaves
             // level 11 without one.
             d["environments"][1]["levels"] = {12, 20};
         },
         "level 11 is in 0 environments"},
    };
    for (auto& c : cases) {
        // Each case edits a fresh copy, so mistakes do not add up and the order of the cases does
        // not matter.
        Json d = base;
        c.edit(d);
        try {
            // Parsing and generating share one try block, since a mistake may come to light in
            // either step. An accepted mistake is a non-fatal failure, so the remaining cases
            // still run.
            generate(parseDescription(d, "levels.json"));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const DescriptionError& e) {
            std::string m = e.what();
            EXPECT_EQ(m.rfind("levels.json: ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
        }
    }
}

} // namespace
} // namespace hr
