// Hostile content and scripts are refused with one message that names the file and the JSON path
// of the mistake; inputs the fuzzers once crashed on replay here through the same harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "../../fuzz/Harness.h"
#include "fuzzregress/ReaderTable.h"
#include "support/TempDir.h"

namespace hr::fuzz {
namespace {

using Json = nlohmann::json;

// Each row is run by both HostileContent tests, so its object has to fail at the same relative
// place as a scene object and as the root of a template. The text in what is also turned into the
// test's name, so it must be unique within the table.
struct Hostile {
    const char* what;
    const char* object; // one object description; wrapped as a scene and loaded as a template
    // A single "/" stands for the object itself. The template test uses it as written, while the
    // scene test drops it, so the expected place is "/objects/0" and not "/objects/0/".
    const char* path;   // JSON path of the mistake inside that object
};

// Each row is a mistake a content author or a corrupted file can make.
const Hostile kHostile[] = {
    {"object is not an object", R"(5)", "/"},
    {"unknown object key", R"({"name": "A", "colour": 1})", "/colour"},
    {"name of the wrong type", R"({"name": 5})", "/name"},
    {"layer out of range", R"({"layer": 99})", "/layer"},
    {"unknown layer name", R"({"layer": "NoSuchLayer"})", "/layer"},
    {"id that is not an integer", R"({"id": "x"})", "/id"},
    {"short position", R"({"transform": {"position": [1, 2]}})", "/transform/position"},
    {"rotation of strings", R"({"transform": {"rotation": ["a", 0, 0]}})", "/transform/rotation"},
    {"unknown transform key", R"({"transform": {"skew": 1}})", "/transform/skew"},
    {"components not a list", R"({"components": {}})", "/components"},
    {"component without a type", R"({"components": [{"enabled": true}]})", "/components/0"},
    {"unknown component type", R"({"components": [{"type": "NoSuchThing"}]})", "/components/0/type"},
    {"unknown field", R"({"components": [{"type": "Image", "bogus": 1}]})", "/components/0/bogus"},
    {"field of the wrong type", R"({"components": [{"type": "Image", "color": "red"}]})",
     "/components/0/color"},
    {"enabled not a bool", R"({"components": [{"type": "Image", "enabled": 1}]})", "/components/0/enabled"},
    {"integer out of range", R"({"components": [{"type": "Text", "fontSize": 4294967296}]})",
     "/components/0/fontSize"},
    {"bad list element", R"({"components": [{"type": "Renderer", "triangles": [0, 1, "2"]}]})",
     "/components/0/triangles/2"},
    {"dangling reference by path",
     R"({"name": "A", "components": [{"type": "FadeOut", "m_BlinkImage": {"ref": "A/Nope"}}]})",
     "/components/0/m_BlinkImage"},
    {"dangling reference by id", R"({"components": [{"type": "FadeOut", "m_BlinkImage": {"ref": 77}}]})",
     "/components/0/m_BlinkImage"},
    {"reference to an object without the component",
     R"({"name": "A", "components": [{"type": "FadeOut", "m_BlinkImage": {"ref": "A"}}]})",
     "/components/0/m_BlinkImage"},
    {"malformed reference", R"({"components": [{"type": "FadeOut", "m_BlinkImage": {"ref": "A", "x": 1}}]})",
     "/components/0/m_BlinkImage"},
    {"missing template",
     R"({"components": [{"type": "PoolManager", "hitEffect": {"template": "Effects/Nope"}}]})",
     "/components/0/hitEffect"},
    {"template path that climbs out",
     R"({"components": [{"type": "PoolManager", "hitEffect": {"template": "../../etc/passwd"}}]})",
     "/components/0/hitEffect"},
    {"absolute template path",
     R"({"components": [{"type": "PoolManager", "hitEffect": {"template": "/etc/passwd"}}]})",
     "/components/0/hitEffect"},
    {"missing sound clip", R"({"components": [{"type": "AudioSource", "clip": {"clip": "sounds/nope"}}]})",
     "/components/0/clip"},
    {"missing material",
     R"({"components": [{"type": "Renderer", "material": {"material": "Materials/Nope"}}]})",
     "/components/0/material"},
    {"missing animator graph",
     R"({"components": [{"type": "Animator", "controller": {"animator": "animators/Nope"}}]})",
     "/components/0/controller"},
    {"mistake deep in the children",
     R"({"children": [{"name": "B", "children": [{"transform": {"scale": [1, "x", 1]}}]}]})",
     "/children/0/children/0/transform/scale"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Hostile. Without it a failing row would be printed as raw bytes, pointers included.
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.what;
}

class HostileContent : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileContent, AsASceneTheErrorNamesFileAndPath) {
    const Hostile& h = GetParam();
    // The parse throws on bad syntax, so every row must be valid JSON whose mistake lies in its
    // content. Broken syntax is covered by HostileFiles and by the script table.
    Json obj = Json::parse(h.object);
    Outcome o = loadAsScene(Json{{"objects", Json::array({obj})}});
    ASSERT_FALSE(o.built) << h.what;
    // rfind with position 0 is a starts-with test. The closing ": " pins the end of the path: the
    // row for "/components/0" expects "/objects/0/components/0: ", and an error at
    // "/components/0/type" would not match it.
    EXPECT_EQ(
        o.error.rfind(kSceneFile + ": /objects/0" + (std::string(h.path) == "/" ? "" : h.path) + ": ", 0), 0u)
        << h.what << ": " << o.error;
}

TEST_P(HostileContent, AsATemplateTheErrorNamesFileAndPath) {
    const Hostile& h = GetParam();
    Outcome o = loadAsTemplate(Json::parse(h.object));
    ASSERT_FALSE(o.built) << h.what;
    // The object is the template's root here, so the path is compared without any prefix, "/"
    // included.
    EXPECT_EQ(o.error.rfind(kTemplateFile + ": " + h.path + ": ", 0), 0u) << h.what << ": " << o.error;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileContent, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             // Test names may hold only letters, digits and underscores, so "short
                             // position" becomes "short_position". Two descriptions that differ
                             // only in punctuation would end up with the same name, which
                             // GoogleTest rejects.
                             std::string n;
                             for (const char* p = info.param.what; *p; ++p)
                                 n += std::isalnum(*p) ? *p : '_';
                             return n;
                         });

TEST(HostileScene, TopLevelMistakesNameTheRoot) {
    // In turn: a root that is a list, objects that is not a list, objects left out, and an unknown
    // key beside a valid empty list.
    for (const char* text :
         {R"([])", R"({"objects": {}})", R"({"name": "S"})", R"({"objects": [], "extra": 1})"}) {
        Outcome o = loadAsScene(Json::parse(text));
        EXPECT_FALSE(o.built) << text;
        EXPECT_TRUE(namesFileAndPath(o.error, kSceneFile)) << text << ": " << o.error;
    }
    // The first use of an id is accepted and the repeat is blamed, hence index 1 and the path down
    // to the id key.
    Outcome dup = loadAsScene(Json::parse(R"({"objects": [{"id": 1}, {"id": 1}]})"));
    EXPECT_EQ(dup.error.rfind(kSceneFile + ": /objects/1/id: ", 0), 0u) << dup.error;
}

// Children nested far deeper than any content would otherwise recurse the loader off the stack.
TEST(HostileScene, AbsurdNestingIsRefusedAtItsPlace) {
    Json obj = Json::object();
    // The tree is built from the inside out, each round wrapping the previous object in a new
    // parent. The moves matter: copying a JSON value copies its children recursively, so one copy
    // of this tree could use up the stack before the loader is reached.
    for (int i = 0; i < 50000; ++i) {
        Json parent = Json::object();
        parent["children"] = Json::array();
        parent["children"].push_back(std::move(obj));
        obj = std::move(parent);
    }
    Outcome o = loadAsScene(Json{{"objects", Json::array({std::move(obj)})}});
    ASSERT_FALSE(o.built);
    std::string place = kSceneFile + ": /objects/0";
    // The refused object is the one reached after 100 steps of "/children/0". The top object
    // counts as the first level, so 100 nested objects are allowed and the 101st is reported.
    for (int i = 0; i < 100; ++i)
        place += "/children/0";
    // The path alone takes over 1100 characters, so only the start of the error is printed on a
    // failure.
    EXPECT_EQ(o.error.rfind(place + ": objects nest deeper than 100 levels", 0), 0u)
        << o.error.substr(0, 200);

    // The error text about a value nested as deep must not recurse through it either.
    Json layer = Json::array();
    for (int i = 0; i < 50000; ++i)
        layer = Json::array({std::move(layer)});
    Outcome deepLayer = loadAsScene(Json{{"objects", Json::array({Json{{"layer", std::move(layer)}}})}});
    ASSERT_FALSE(deepLayer.built);
    // The whole message is compared here, not just its start, so the value may be described only
    // by its kind and none of its content may follow.
    EXPECT_EQ(deepLayer.error, kSceneFile + ": /objects/0/layer: unknown layer (a list)");
}

// A file that fails half-way leaves nothing behind in the scene it was built into: neither the
// objects made before the mistake nor the one whose description holds it.
TEST(HostileScene, ABadFileLeavesNoObjectsBehind) {
    World w;
    Scene& scene = w.engine->newScene("Keep");
    scene.createObject("Existing");
    const size_t components = scene.componentCount();
    // In the first text a complete object with a child precedes the faulty one. In the second the
    // mistake is in a child of the object still being built. Both go into the same scene, so
    // leftovers from the first would also upset the counts of the second.
    for (const char* text :
         {R"({"objects": [{"name": "New", "children": [{"name": "Kid"}]}, {"layer": -1}]})",
          R"({"objects": [{"name": "New", "components": [{"type": "Image"}],
                                              "children": [{"name": "Kid", "layer": 99}]}]})"}) {
        // buildScene is called directly because the test needs to look at the scene after the
        // throw.
        EXPECT_THROW(SceneLoader::buildScene(scene, Json::parse(text), kSceneFile), LoadError) << text;
        EXPECT_EQ(scene.objects().size(), 1u) << text;
        EXPECT_EQ(scene.componentCount(), components) << text;
    }
    auto bad = std::make_shared<TemplateData>(TemplateData{
        "Fuzz/Template", kTemplateFile,
        Json::parse(R"({"name": "T", "components": [{"type": "Image"}], "children": [{"transform": 5}]})")});
    // Unlike buildScene, instantiate does not let the load error out: the caller gets a null
    // pointer and the engine's count of content errors goes up by one.
    EXPECT_EQ(scene.instantiate(Prefab(bad)), nullptr);
    EXPECT_EQ(w.engine->contentErrors(), 1);
    EXPECT_EQ(scene.objects().size(), 1u);
    EXPECT_EQ(scene.componentCount(), components);
    // Under a parent of the running scene, too: the half-built object hangs below an old one.
    SceneObject* existing = scene.find("Existing");
    EXPECT_EQ(scene.instantiate(Prefab(bad), &existing->transform()), nullptr);
    EXPECT_EQ(scene.objects().size(), 1u);
    // The parent's own child list has to be cleaned as well as the scene's object list, or the old
    // object would still refer to the discarded one.
    EXPECT_EQ(existing->transform().childCount(), 0);
    EXPECT_EQ(scene.componentCount(), components);
    // The scene must still be able to run after the failed loads, with its original object in
    // place.
    w.run();
    EXPECT_NE(scene.find("Existing"), nullptr);
}

// Content files are read by Resources, whose parser refuses a number too large for a double
// differently from other malformed JSON; both must come back as one named load error.
TEST(HostileFiles, MalformedJsonIsALoadErrorNamingTheFile) {
    namespace fs = std::filesystem;
    test::TempDir temp("fuzzregress");
    const fs::path& root = temp.path();
    fs::create_directories(root / "scenes");
    // 1e400 is well-formed JSON but lies beyond the largest double, about 1.8e308, so the parser
    // raises an out-of-range error for it. The second text simply ends too early and raises a
    // parse error.
    const std::pair<const char*, const char*> files[] = {
        {"scenes/Huge.json", R"({"objects": [{"transform": {"position": [1e400, 0, 0]}}]})"},
        {"scenes/Cut.json", R"({"objects": [{"name": )"},
    };
    Resources res(root);
    for (auto& [name, text] : files) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before loadJson opens the file.
        std::ofstream(root / name) << text;
        // Only LoadError is caught. Should the parser's own exception get through, it leaves the
        // test body and GoogleTest reports a failure.
        try {
            res.loadJson(name);
            ADD_FAILURE() << name << " loaded";
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string(name) + ": malformed JSON", 0), 0u) << e.what();
        }
    }
}

struct HostileScript {
    const char* text;
    // Compared as a bare prefix with no closing colon, so a row must spell out as much of the
    // place as it means to pin: "/actions/0" would also accept an error deeper inside that action.
    const char* place; // what follows "fuzz/script.json: "
};

// These are raw texts handed to parseScript, so broken syntax can be a row too. The last two are
// bare lists without the "actions" wrapper, and their paths begin directly with the index.
const HostileScript kScripts[] = {
    {R"({"actions": [)", "malformed JSON at byte"},
    {R"(5)", "/"},
    {R"({"steps": []})", "/steps"},
    {R"({})", "/"},
    {R"({"actions": {}})", "/actions/"},
    {R"({"actions": [3]})", "/actions/0"},
    {R"({"actions": [{"at": -1, "click": "A"}]})", "/actions/0/at"},
    {R"({"actions": [{"after": "soon", "click": "A"}]})", "/actions/0/after"},
    {R"({"actions": [{"click": ""}]})", "/actions/0/click"},
    {R"({"actions": [{"tilt": [1, 2]}]})", "/actions/0/tilt"},
    {R"({"actions": [{"key": "NoSuchKey"}]})", "/actions/0/key"},
    {R"({"actions": [{"rewarded": "maybe"}]})", "/actions/0/rewarded"},
    {R"({"actions": [{"autopilot": 1}]})", "/actions/0/autopilot"},
    {R"({"actions": [{"dance": true}]})", "/actions/0/dance"},
    {R"([{"at": 1, "click": "A", "hold": "Run"}])", "/0"},
    {R"([{"at": 1}, {"at": 2, "after": 1, "click": "A"}])", "/1"},
};

TEST(HostileScripts, EveryMistakeNamesFileAndPlace) {
    for (const HostileScript& h : kScripts) {
        Outcome o = parseScript(h.text);
        EXPECT_FALSE(o.built) << h.text;
        EXPECT_TRUE(scriptErrorNamesPlace(o.error)) << h.text << ": " << o.error;
        EXPECT_EQ(o.error.rfind(kScriptFile + ": " + h.place, 0), 0u) << h.text << ": " << o.error;
    }
}

// Every input a fuzzer once failed on, replayed both ways it was fed. The file name says which
// fuzzer found it; each must load or be refused cleanly.
TEST(FuzzFindings, EverySavedInputReplaysCleanly) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(HR_SOURCE_DIR) / "tests/fuzzregress/inputs";
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // Directory iteration has no defined order; sorting makes each run replay the inputs in the
    // same sequence.
    std::sort(files.begin(), files.end());
    // With no inputs the loop would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        // The file name decides the route: a "script_" prefix goes to the script parser, a name
        // that readerFor recognises goes to that reader, and the rest are loaded as JSON content.
        if (f.filename().string().rfind("script_", 0) == 0) {
            Outcome o = parseScript(bytes);
            EXPECT_TRUE(o.built || scriptErrorNamesPlace(o.error)) << o.error;
            continue;
        }
        if (const Reader* r = readerFor(f.filename().string())) {
            EXPECT_EQ(r->read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
            continue;
        }
        // With exceptions switched off, bad syntax gives a discarded value. The assertion then
        // ends the whole test, so files later in the order are not replayed.
        Json j = Json::parse(bytes, nullptr, false);
        ASSERT_FALSE(j.is_discarded());
        // Either result will do for a saved input, a successful build or an error that names its
        // place. The same value is then loaded as a template.
        Outcome s = loadAsScene(j);
        EXPECT_TRUE(s.built || namesFileAndPath(s.error, kSceneFile)) << s.error;
        Outcome t = loadAsTemplate(j);
        EXPECT_TRUE(t.built || namesFileAndPath(t.error, kTemplateFile)) << t.error;
    }
}

} // namespace
} // namespace hr::fuzz
