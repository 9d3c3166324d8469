// Scene and template files: what loads, and the one clear error each kind of mistake gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Collider.h"
#include "platform/LoadError.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/UiEvent.h"
#include "support/TempDir.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

// Loads scene and template files written on the spot and checks either the objects they produce or
// the exact error they raise. Holder is the target: its reflected fields cover numbers, a list,
// references, a template and event bindings, and its methods leave traces that show a binding ran.
// Content supplies a temporary folder, which the fixture hands to a new TestWorld before
// registering Holder. Most mistakes go through loadError, which rewrites one scene file and
// returns the error text, while the last tests watch asynchronous loads frame by frame.
class Holder : public Component {
public:
    int count = 3;
    float speed = 1.5f;
    std::vector<float> times;
    Ref<SceneObject> panel;
    Ref<Text> label;
    Prefab prefab;
    UiEvent clicked;
    int pings = 0;
    std::string lastArg;
    void Ping() { ++pings; }
    void Say(std::string s) { lastArg = s; }
    void Show(SceneObject* o) {
        if (o) o->setActive(true);
    }
    // The strings given here are the keys and method names that scene files use. A key that is not
    // listed is refused as an unknown field, and one left out of the file keeps the member's
    // initial value, such as 1.5 for speed. The members pings and lastArg are left out, so content
    // cannot set them.
    static void reflect(TypeBuilder<Holder>& t) {
        t.field("count", &Holder::count)
            .field("speed", &Holder::speed)
            .field("times", &Holder::times)
            .field("panel", &Holder::panel)
            .field("label", &Holder::label)
            .field("prefab", &Holder::prefab)
            .field("clicked", &Holder::clicked)
            .method("Ping", &Holder::Ping)
            .method("Say", &Holder::Say)
            .method("Show", &Holder::Show);
    }
};

// A throwaway content folder with the files a test writes.
struct Content {
    // Declared before root, which is initialised from its path; members are built in declaration
    // order.
    test::TempDir dir{"content"};
    fs::path root = dir.path();
    Content() { fs::create_directories(root / "scenes"); }
    void write(const std::string& rel, const std::string& text) { dir.write(rel, text); }
};

struct SceneFileTest : ::testing::Test {
    // Comes before w so that the folder exists when the world is given its path, and outlives the
    // world on teardown.
    Content content;
    std::unique_ptr<test::TestWorld> w;
    void SetUp() override {
        w = std::make_unique<test::TestWorld>(content.root.string());
        // Has to happen before any load, since a component type that is not registered is itself a
        // load error.
        w->registry.add<Holder>("Holder");
    }
    // Writes the text as scene 2, GamePlay, loads it at once and returns the error message, or an
    // empty string when the load succeeds. Only LoadError is caught, so any other exception fails
    // the test. After a success the new scene is the current one, which the contact layer test
    // relies on to inspect its collider.
    std::string loadError(const std::string& sceneText) {
        content.write("scenes/GamePlay.json", sceneText);
        // The same path is rewritten for each case, so a cached copy could answer with the
        // previous case's text.
        w->engine->resources().clearCache();
        try {
            w->engine->scenes().loadNow(2);
        } catch (const LoadError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(SceneFileTest, LoadsFieldsReferencesTemplatesAndBindings) {
    content.write("Env/Box.json", R"({"name": "Box", "tag": "Door", "transform": {"position": [1, 2, 3]}})");
    // References come in two forms, a path of names ("Canvas/Panel") and a numeric id (5, the
    // Label object). Director stands before Canvas, so both point forward to objects listed later
    // and can be resolved only once those exist. The label reference names an object but fills a
    // Ref<Text>, so it must arrive at that object's Text component.
    content.write("scenes/GamePlay.json", R"({"name": "GamePlay", "objects": [
        {"name": "Director", "components": [{"type": "Holder", "count": 7, "times": [10, 20.5],
            "panel": {"ref": "Canvas/Panel"}, "label": {"ref": 5}, "prefab": {"template": "Env/Box"},
            "clicked": [{"target": "Director", "component": "Holder", "method": "Show", "arg": {"ref": "Canvas/Panel"}},
                        {"target": "Director", "component": "Holder", "method": "Say", "arg": "hi"}]}]},
        {"name": "Canvas", "children": [
            {"name": "Panel", "active": false},
            {"name": "Label", "id": 5, "components": [{"type": "Text", "text": "00:00"}]}]}]})");
    w->engine->scenes().loadNow(2);
    Scene& s = w->scene();
    EXPECT_EQ(s.name(), "GamePlay");
    auto* h = s.find("Director")->getComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 7);
    EXPECT_FLOAT_EQ(h->speed, 1.5f); // default kept
    EXPECT_EQ(h->times, (std::vector<float>{10.0f, 20.5f}));
    ASSERT_TRUE(h->panel);
    EXPECT_EQ(h->panel->name(), "Panel");
    ASSERT_TRUE(h->label);
    EXPECT_EQ(h->label->text, "00:00");
    // The scene holds only the template's path; the Box object comes into being here, with the tag
    // and position from Env/Box.json.
    SceneObject* box = s.instantiate(h->prefab);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->tag(), "Door");
    EXPECT_FLOAT_EQ(box->transform().position().y, 2.0f);
    // One invoke must run both bindings: Show receives the referenced Panel, which the file made
    // inactive, and Say receives the string "hi".
    h->clicked.invoke();
    EXPECT_TRUE(h->panel->activeSelf());
    EXPECT_EQ(h->lastArg, "hi");
}

// A collider's contact layers as content writes them and as they are shown back (`horserace
// components` prints the defaults this way): "all" for every layer, else the names given.
TEST_F(SceneFileTest, ContactLayersReadAndWriteAsContentNamesThem) {
    const FieldInfo* field = w->registry.find("SphereCollider")->field("contactLayers");
    ASSERT_NE(field, nullptr);
    // A null given leaves the field out, which tests the default. Each layer is one bit of the
    // mask, so ["Horse", 3] gives bits 11 and 3, 2048 + 8 = 2056. It is shown as [3,"Horse"]: the
    // order is by layer number rather than as written, and layer 3 comes back as a number.
    struct Case {
        const char* given;
        uint32_t bits;
        const char* shown;
    } cases[] = {{nullptr, 0xFFFFFFFFu, R"("all")"},
                 {R"("all")", 0xFFFFFFFFu, R"("all")"},
                 {R"(["Rival"])", 1u << 12, R"(["Rival"])"},
                 {R"(["Horse", 3])", (1u << 11) | (1u << 3), R"([3,"Horse"])"},
                 {"[]", 0u, "[]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(default)");
        // Starts with a comma because it is appended right after the "type" entry; for the default
        // case nothing is added.
        std::string fields = c.given ? std::string(R"(, "contactLayers": )") + c.given : "";
        ASSERT_EQ(loadError(R"({"objects": [{"name": "A", "components": [{"type": "SphereCollider")" +
                            fields + "}]}]}"),
                  "");
        auto* collider = w->scene().find("A")->getComponent<SphereCollider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_EQ(collider->contactLayers().bits, c.bits);
        // Writes the loaded value back through the reflected field, so reading and writing are
        // checked against each other.
        EXPECT_EQ(field->write(*collider).dump(), c.shown);
    }
}

TEST_F(SceneFileTest, EachKindOfMistakeNamesTheFileAndThePath) {
    content.write("Env/Good.json", R"({"name": "Good"})");
    // Each expected text is searched for inside the message, so it may stop early where the rest
    // is detail, as after "malformed JSON at byte". The part after the file name is the path into
    // the JSON, with array elements counted from 0: /times/1 is the "x" in [1, "x"]. The range
    // cases sit just past the edge: -2147483649 is one below the smallest int, 4294967296 is 2^32,
    // which cut to 32 bits would read as 0, and layer 32 is one past the last bit of the mask.
    struct Case {
        const char* what;
        std::string scene;
        std::string expected;
    } cases[] = {
        {"malformed JSON", R"({"objects": [ {"name": "A" ]})",
         "scenes/GamePlay.json: malformed JSON at byte"},
        // Refused before parsing: copying or printing such a value recurses once per level.
        {"absurd nesting",
         R"({"objects": [{"name": "A", "layer": )" + std::string(300, '[') + std::string(300, ']') + "}]}",
         "scenes/GamePlay.json: nests deeper than 256 levels"},
        {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/type: unknown component type 'Nope'"},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "cuont": 1}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/cuont: unknown field 'cuont' of Holder"},
        {"wrong type",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "times": [1, "x"]}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/times/1: expected a number"},
        {"dangling reference",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "panel": {"ref": "Canvas/Gone"}}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/panel: reference to 'Canvas/Gone' names no object"},
        {"missing template",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "prefab": {"template": "Env/Missing"}}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/prefab: template 'Env/Missing'"},
        {"unknown operation",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "clicked": [{"target": "A", "component": "Holder", "method": "Pong"}]}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/clicked/0/method: Holder has no operation 'Pong'"},
        {"unknown object key", R"({"objects": [{"name": "A", "colour": 1}]})",
         "scenes/GamePlay.json: /objects/0/colour: unknown key 'colour'"},
        // Values the game cannot run with: an int beyond int's range (2^64 - 1 used to read as -1),
        // a float beyond float's, a cruising speed of 0 that the animation divides by.
        {"int overflow",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 18446744073709551615}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/count: integer out of range: 18446744073709551615"},
        {"int below range",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": -2147483649}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/count: integer out of range"},
        {"float overflow",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": 1e39}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/speed: number out of range for a float"},
        {"enum overflow",
         R"({"objects": [{"name": "A", "components": [{"type": "MyBaseController", "movestate": 4294967296}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/movestate: integer out of range"},
        {"unknown contact layer",
         R"({"objects": [{"name": "A", "components": [{"type": "SphereCollider", "contactLayers": ["Rival", "Rivals"]}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/contactLayers/1: no layer is named 'Rivals'"},
        {"contact layers neither a list nor all",
         R"({"objects": [{"name": "A", "components": [{"type": "SphereCollider", "contactLayers": "Rival"}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/contactLayers: expected an array of layers or "
         "\"all\""},
        {"contact layer past the last",
         R"({"objects": [{"name": "A", "components": [{"type": "SphereCollider", "contactLayers": [32]}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/contactLayers/0: no layer 32"},
        {"cruising speed 0",
         R"({"objects": [{"name": "A", "components": [{"type": "MyBaseController", "moveSpeed": 0}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/moveSpeed: must be above 0"},
        {"negative cruising speed",
         R"({"objects": [{"name": "A", "components": [{"type": "EnemyAIController", "moveSpeed": -3}]}]})",
         "scenes/GamePlay.json: /objects/0/components/0/moveSpeed: must be above 0"},
    };
    for (auto& c : cases) {
        // A scene that loads by mistake gives an empty string, in which no expected text is found,
        // so acceptance fails the case too.
        std::string err = loadError(c.scene);
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.what << ": got '" << err << "'";
    }
    // The largest int still loads as itself.
    content.write("scenes/GamePlay.json",
                  R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 2147483647}]}]})");
    // Without this the load could reuse the text of the last faulty case, cached under the same
    // path.
    w->engine->resources().clearCache();
    w->engine->scenes().loadNow(2);
    EXPECT_EQ(w->scene().find("A")->getComponent<Holder>()->count, 2147483647);
}

TEST_F(SceneFileTest, ABadSceneLeavesTheRunningSceneAlone) {
    content.write("scenes/MainMenu.json", R"({"objects": [{"name": "Menu"}]})");
    // Gives the failing load a running scene to leave alone.
    w->engine->scenes().loadNow(1);
    content.write("scenes/GamePlay.json",
                  R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
    // The error does not reach the caller as an exception here, unlike with loadNow; it shows in
    // failed() and in the engine's count of content errors.
    auto load = w->engine->scenes().loadAsync(2);
    w->frames(3);
    EXPECT_EQ(w->scene().name(), "MainMenu");
    EXPECT_NE(w->scene().find("Menu"), nullptr);
    // A failed load does not count as done, so code that waits on isDone() alone would wait
    // forever.
    EXPECT_FALSE(load->isDone());
    EXPECT_TRUE(load->failed());
    EXPECT_EQ(w->engine->contentErrors(), 1);
}

TEST_F(SceneFileTest, AsyncLoadHoldsAtNinetyPercentUntilTheGateOpens) {
    content.write("scenes/MainMenu.json", R"({"objects": [{"name": "Menu"}]})");
    auto load = w->engine->scenes().loadAsync(1);
    // Set before any frame runs, since the load could otherwise activate the scene during the
    // frames below.
    load->allowActivation = false;
    w->frames(5);
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    // The world's initial scene is still running, although the load has nothing left to wait for
    // but the gate.
    EXPECT_EQ(w->scene().name(), "Test");
    load->allowActivation = true;
    // One frame after the gate opens is enough to switch scenes. The file gives no name of its
    // own, yet the scene is called MainMenu.
    w->frames(1);
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(w->scene().name(), "MainMenu");
}

} // namespace
} // namespace hr
