// Hook order, activation, time scale and the frame's phases, through the real engine.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "support/EngineWorld.h"

namespace hr {
namespace {

// Writes every hook it receives into a shared journal.
struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
};

class Probe : public Component {
public:
    Journal* journal = nullptr;
    std::string label;
    void note(const char* hook) {
        if (journal) journal->add(label + "." + hook);
    }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onStart() override { note("start"); }
    void onFrame() override { note("frame"); }
    void onLateFrame() override { note("late"); }
    void onPhysicsTick() override { note("physics"); }
    void onDestroy() override { note("destroy"); }
};

Probe* addProbe(SceneObject& o, Journal& j, const std::string& label) {
    // Attach without hooks first so the journal is wired before the creation hook runs.
    auto p = std::make_unique<Probe>();
    p->journal = &j;
    p->label = label;
    return static_cast<Probe*>(o.attach(std::move(p)));
}

TEST(Lifecycle, CreationHooksOfABuildAllRunBeforeEnableHooks) {
    Journal j; // outlives the world: teardown hooks still write to it
    test::EngineWorld w;
    SceneObject& a = w.scene().createUnbuilt("A", nullptr);
    SceneObject& b = w.scene().createUnbuilt("B", &a.transform());
    addProbe(a, j, "a");
    addProbe(b, j, "b");
    w.scene().finishBuild({&a});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.create", "b.create", "a.enable", "b.enable"}));
    j.lines.clear();
    w.frames(1);
    // First-frame hooks before the first frame tick; one 1/60 frame holds no 0.02 s physics tick.
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"a.start", "b.start", "a.frame", "b.frame", "a.late", "b.late"}));
}

// The frame loop only visits components whose class overrides a per-frame hook; an override
// inherited from an intermediate base must still count, and removing a component between two
// others must keep the order of the rest.
class LateOnlyBase : public Component {
public:
    Journal* journal = nullptr;
    std::string label;
    void onLateFrame() override { journal->add(label + ".late"); }
};
class InheritsLate : public LateOnlyBase {};

TEST(Lifecycle, PerFrameHooksFollowOverridesAndKeepOrderAcrossRemovals) {
    Journal j;
    test::EngineWorld w;
    SceneObject& o = w.scene().createObject("O");
    auto* first = o.addComponent<InheritsLate>();
    SceneObject& middle = w.scene().createObject("M");
    auto* mid = middle.addComponent<InheritsLate>();
    auto* last = o.addComponent<InheritsLate>();
    for (auto [c, name] : {std::pair{first, "first"}, {mid, "mid"}, {last, "last"}}) {
        c->journal = &j;
        c->label = name;
    }
    EXPECT_EQ(Component::hooksOf<InheritsLate>(), kHookLateFrame);
    w.frames(1);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"first.late", "mid.late", "last.late"}));
    j.lines.clear();
    w.scene().destroy(middle); // deferred: it still takes this frame's hooks
    w.frames(2);
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"first.late", "mid.late", "last.late", "first.late", "last.late"}));
}

TEST(Lifecycle, InactiveObjectIsCreatedAtFirstActivation) {
    Journal j; // outlives the world: teardown hooks still write to it
    test::EngineWorld w;
    SceneObject& a = w.scene().createUnbuilt("A", nullptr);
    a.setActive(false);
    addProbe(a, j, "a");
    w.scene().finishBuild({&a});
    w.frames(3);
    EXPECT_TRUE(j.lines.empty());
    a.setActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.create", "a.enable"}));
    a.setActive(false);
    a.setActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"a.create", "a.enable", "a.disable", "a.enable"}));
}

// A build of several roots, each with inactive objects at some depth: only what is active in the
// hierarchy is created and enabled, and every object's activity is right once the build is done.
TEST(Lifecycle, ABuildOfSeveralRootsActivatesWhatIsActiveInTheHierarchy) {
    Journal j;
    test::EngineWorld w;
    Scene& s = w.scene();
    SceneObject& a = s.createUnbuilt("A", nullptr);
    SceneObject& a1 = s.createUnbuilt("A1", &a.transform());
    SceneObject& a11 = s.createUnbuilt("A11", &a1.transform());
    SceneObject& b = s.createUnbuilt("B", nullptr);
    SceneObject& b1 = s.createUnbuilt("B1", &b.transform());
    SceneObject& c = s.createUnbuilt("C", nullptr);
    SceneObject& c1 = s.createUnbuilt("C1", &c.transform());
    a1.setActive(false);
    b.setActive(false);
    const std::pair<SceneObject*, bool> expected[] = {{&a, true},   {&a1, false}, {&a11, false}, {&b, false},
                                                      {&b1, false}, {&c, true},   {&c1, true}};
    for (auto [o, active] : expected)
        addProbe(*o, j, o->name());
    s.finishBuild({&a, &b, &c});
    for (auto [o, active] : expected)
        EXPECT_EQ(o->activeInHierarchy(), active) << o->name();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A.create", "C.create", "C1.create", "A.enable", "C.enable",
                                                 "C1.enable"}));
}

TEST(Lifecycle, ParentDeactivationDisablesChildrenAndDestroyIsDeferred) {
    Journal j; // outlives the world: teardown hooks still write to it
    test::EngineWorld w;
    SceneObject& a = w.scene().createObject("A");
    SceneObject& b = w.scene().createObject("B", &a.transform());
    addProbe(b, j, "b");
    a.setActive(false);
    EXPECT_FALSE(b.activeInHierarchy());
    EXPECT_TRUE(b.activeSelf());
    EXPECT_EQ(j.lines.back(), "b.disable");
    a.setActive(true);
    j.lines.clear();
    Ref<SceneObject> ref(&b);
    w.scene().destroy(a);
    EXPECT_TRUE(ref); // still there until the end of the frame
    w.frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"b.start", "b.frame", "b.late", "b.disable", "b.destroy"}));
}

TEST(Lifecycle, RefsEmptyWhenTheSceneIsReplaced) {
    test::EngineWorld w;
    SceneObject& a = w.scene().createObject("A");
    Ref<SceneObject> ref(&a);
    Ref<Transform> tref(&a.transform());
    static Ref<SceneObject> staticField; // the game's static instance fields are held like this
    staticField.reset(&a);
    w.engine->newScene("Other");
    EXPECT_FALSE(ref);
    EXPECT_FALSE(tref);
    EXPECT_FALSE(staticField);
}

TEST(Lifecycle, PhysicsTicksFollowScaledTime) {
    Journal j; // outlives the world: teardown hooks still write to it
    test::EngineWorld w;
    SceneObject& a = w.scene().createObject("A");
    addProbe(a, j, "a");
    auto ticks = [&] { return std::count(j.lines.begin(), j.lines.end(), "a.physics"); };
    w.frames(60); // one second at scale 1: 50 ticks of 0.02 s
    EXPECT_EQ(ticks(), 50);
    j.lines.clear();
    w.clock().setTimeScale(0.5f);
    w.frames(60);
    EXPECT_EQ(ticks(), 25);
    j.lines.clear();
    w.clock().setTimeScale(0.0f);
    w.frames(60);
    EXPECT_EQ(ticks(), 0);
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), "a.frame"), 60);
}

TEST(Lifecycle, SixtyFramesOfASixtiethMakeExactlyOneSecond) {
    test::EngineWorld w;
    w.frames(60);
    EXPECT_FLOAT_EQ(w.clock().time(), 1.0f);
    w.clock().setTimeScale(0.5f);
    w.frames(60);
    EXPECT_FLOAT_EQ(w.clock().time(), 1.5f);
    EXPECT_FLOAT_EQ(w.clock().unscaledTime(), 2.0f);
}

TEST(Lifecycle, FindSeesActiveObjectsOnly) {
    test::EngineWorld w;
    SceneObject& a = w.scene().createObject("Canvas");
    SceneObject& b = w.scene().createObject("Panel", &a.transform());
    b.setTag("Door");
    EXPECT_EQ(w.scene().find("Canvas/Panel"), &b);
    EXPECT_EQ(w.scene().findWithTag("Door"), &b);
    a.setActive(false);
    EXPECT_EQ(w.scene().find("Panel"), nullptr);
    EXPECT_EQ(w.scene().findWithTag("Door"), nullptr);
}

TEST(TransformMath, EulerAnglesAreLeftHandedAndWrapped) {
    // Yaw +90 faces +X; angles read back in [0, 360).
    glm::quat q = math::fromEuler({0, 90, 0});
    glm::vec3 f = q * glm::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1.0f, 1e-5);
    EXPECT_NEAR(f.z, 0.0f, 1e-5);
    struct Case {
        glm::vec3 in, out;
    } cases[] = {{{0, -90, 0}, {0, 270, 0}}, {{10, 20, 30}, {10, 20, 30}}, {{-10, 370, 0}, {350, 10, 0}}};
    for (auto& c : cases) {
        glm::vec3 e = math::toEuler(math::fromEuler(c.in));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(e[i], c.out[i], 1e-3) << i;
    }
}

TEST(TransformMath, SetParentKeepsWorldPose) {
    test::EngineWorld w;
    SceneObject& p = w.scene().createObject("P");
    p.transform().setPosition({10, 0, 0});
    p.transform().setEulerAngles({0, 90, 0});
    SceneObject& c = w.scene().createObject("C");
    c.transform().setPosition({1, 2, 3});
    c.transform().setParent(&p.transform(), true);
    glm::vec3 pos = c.transform().position();
    EXPECT_NEAR(pos.x, 1, 1e-4);
    EXPECT_NEAR(pos.y, 2, 1e-4);
    EXPECT_NEAR(pos.z, 3, 1e-4);
    EXPECT_NEAR(c.transform().eulerAngles().y, 0, 1e-3);
    p.transform().setPosition({20, 0, 0});
    EXPECT_NEAR(c.transform().position().x, 11, 1e-4);
}

} // namespace
} // namespace hr
