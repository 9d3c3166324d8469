// Animator graphs and the Animator component through the real frame loop: parameters and damping,
// transitions, cross-fades, tags, clip events, enable/disable, and the graph file's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/Animator.h"
#include "platform/LoadError.h"
#include "platform/Registry.h"
#include "platform/SceneLoader.h"
#include "support/EngineWorld.h"

namespace hr {
namespace {

using Json = nlohmann::json;

// Receives clip events; two of them on one object show that every receiver is called.
class StepCounter : public Component {
public:
    int steps = 0;
    int lands = 0;
    float lastArg = 0.0f;
    void Step() { ++steps; }
    void Land(float v) {
        ++lands;
        lastArg = v;
    }
    static void reflect(TypeBuilder<StepCounter>& t) {
        t.method("Step", &StepCounter::Step).method("Land", &StepCounter::Land);
    }
};
class OtherListener : public Component {
public:
    int steps = 0;
    void Step() { ++steps; }
    static void reflect(TypeBuilder<OtherListener>& t) { t.method("Step", &OtherListener::Step); }
};

const char* kGraph = R"({
  "parameters": [
    {"name": "Speed", "type": "float"},
    {"name": "Go", "type": "bool"},
    {"name": "Mode", "type": "int", "default": 0},
    {"name": "Hop", "type": "trigger"},
    {"name": "Rate", "type": "float", "default": 1}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "tag": "Rest", "length": 1.0, "loop": true},
    {"name": "Run", "tag": "Moving", "length": 0.5, "loop": true, "speedParameter": "Rate",
     "events": [{"time": 0.0, "function": "Step"}, {"time": 0.5, "function": "Step"}]},
    {"name": "Leap", "tag": "Air", "length": 1.0,
     "events": [{"time": 1.0, "function": "Land", "arg": 2.5}]},
    {"name": "Special", "tag": "Moving", "length": 1.0, "loop": true}
  ],
  "transitions": [
    {"from": "any", "to": "Leap", "conditions": [{"param": "Hop"}], "duration": 0},
    {"from": "Idle", "to": "Run", "conditions": [{"param": "Go", "op": "true"}], "duration": 0.1},
    {"from": "Run", "to": "Idle", "conditions": [{"param": "Go", "op": "false"}], "duration": 0.1},
    {"from": "Idle", "to": "Special", "conditions": [{"param": "Mode", "op": "equals", "value": 3}]},
    {"from": "Leap", "to": "Idle", "exitTime": 1.0}
  ]
})";

struct AnimatorTest : ::testing::Test {
    test::EngineWorld w;
    SceneObject* obj = nullptr;
    Animator* anim = nullptr;
    StepCounter* counter = nullptr;

    void SetUp() override {
        w.registry.add<StepCounter>("StepCounter");
        w.registry.add<OtherListener>("OtherListener");
        obj = &w.scene().createObject("Horse");
        anim = obj->addComponent<Animator>();
        anim->setController(AnimatorGraph::parse(Json::parse(kGraph), "test.json"));
        counter = obj->addComponent<StepCounter>();
    }
    size_t logLines(const std::string& needle) const {
        size_t n = 0;
        for (auto& l : w.engine->log().lines())
            if (l.text.find(needle) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(AnimatorTest, ParametersStartAtDefaultsAndReadBackByNameOrId) {
    EXPECT_FLOAT_EQ(anim->getFloat("Rate"), 1.0f);
    anim->setFloat(Animator::stringToHash("Speed"), 0.25f);
    EXPECT_FLOAT_EQ(anim->getFloat("Speed"), 0.25f);
    anim->setBool("Go", true);
    EXPECT_TRUE(anim->getBool(Animator::stringToHash("Go")));
    anim->setInteger("Mode", 7);
    EXPECT_EQ(anim->getInteger("Mode"), 7);
    EXPECT_TRUE(anim->hasParameter("Hop"));
    EXPECT_FALSE(anim->hasParameter("Nope"));
    // The hash is FNV-1a (32 bit): stable across runs and builds.
    EXPECT_EQ(static_cast<uint32_t>(Animator::stringToHash("")), 0x811c9dc5u);
    EXPECT_EQ(static_cast<uint32_t>(Animator::stringToHash("a")), 0xe40c292cu);
}

TEST_F(AnimatorTest, DampedFloatSmoothsExponentiallyTowardTheTarget) {
    int id = Animator::stringToHash("Speed");
    const float dt = 1.0f / 60.0f;
    anim->setFloat(id, 1.0f, 0.1f, dt);
    EXPECT_NEAR(anim->getFloat(id), 1.0f - std::exp(-dt / 0.1f), 1e-6);
    for (int i = 1; i < 6; ++i)
        anim->setFloat(id, 1.0f, 0.1f, dt);
    // Six frames = 0.1 s = one damp time: ~63% of the way.
    EXPECT_NEAR(anim->getFloat(id), 1.0f - std::exp(-1.0f), 1e-4);
    // No time passing changes nothing; no damp time writes the target at once.
    float before = anim->getFloat(id);
    anim->setFloat(id, 0.0f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(anim->getFloat(id), before);
    anim->setFloat(id, -2.0f, 0.0f, dt);
    EXPECT_FLOAT_EQ(anim->getFloat(id), -2.0f);
}

TEST_F(AnimatorTest, BoolTransitionBlendsThenSwitchesAndBack) {
    w.frames(2);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    anim->setBool("Go", true);
    w.frames(1);
    // During the 0.1 s blend the source is still the current state.
    EXPECT_TRUE(anim->isInTransition());
    EXPECT_EQ(anim->currentStateName(), "Idle");
    EXPECT_EQ(anim->nextStateName(), "Run");
    w.frames(7);
    EXPECT_FALSE(anim->isInTransition());
    EXPECT_EQ(anim->currentStateName(), "Run");
    EXPECT_TRUE(anim->isCurrentStateTag("Moving"));
    anim->setBool("Go", false);
    w.frames(8);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    EXPECT_EQ(anim->currentStateTag(), "Rest");
}

TEST_F(AnimatorTest, IntegerConditionTriggerAndExitTime) {
    anim->setInteger("Mode", 2);
    w.frames(2);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    anim->setInteger("Mode", 3);
    w.frames(1);
    EXPECT_EQ(anim->currentStateName(), "Special"); // duration 0: at once

    anim->setInteger("Mode", 0);
    anim->setTrigger("Hop");
    w.frames(1);
    EXPECT_EQ(anim->currentStateName(), "Leap");
    EXPECT_TRUE(anim->isCurrentStateTag("Air"));
    // The trigger was used up: Leap is not restarted and leaves at its exit time (1 s).
    w.frames(30);
    EXPECT_EQ(anim->currentStateName(), "Leap");
    EXPECT_NEAR(anim->normalizedTime(), 0.5f, 0.02f);
    w.frames(31);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    EXPECT_EQ(counter->lands, 1);
    EXPECT_FLOAT_EQ(counter->lastArg, 2.5f);
}

TEST_F(AnimatorTest, CrossFadeLastsAFractionOfTheCurrentStateAndUnknownStatesLogOnce) {
    w.frames(3);
    anim->crossFade("Leap", 0.5f); // Idle lasts 1 s: a 0.5 s blend
    w.frames(1);
    EXPECT_EQ(anim->nextStateName(), "Leap");
    w.frames(27);
    EXPECT_EQ(anim->currentStateName(), "Idle");
    w.frames(3);
    EXPECT_EQ(anim->currentStateName(), "Leap");
    // The target started from its beginning when the fade began.
    EXPECT_NEAR(anim->normalizedTime(), 0.5f, 0.02f);

    for (int i = 0; i < 5; ++i)
        anim->crossFade("Nowhere", 0.1f);
    EXPECT_EQ(logLines("no state 'Nowhere'"), 1u);
    EXPECT_EQ(anim->currentStateName(), "Leap");
}

TEST_F(AnimatorTest, LoopEventsFireOncePerPassOnEveryReceiver) {
    auto* other = obj->addComponent<OtherListener>();
    anim->setBool("Go", true); // keeps Run from falling back to Idle
    anim->play("Run");
    // Run lasts 0.5 s with events at 0 and 0.5: two per pass; 110 frames make 3.67 passes.
    w.frames(110);
    EXPECT_EQ(counter->steps, 8);
    EXPECT_EQ(other->steps, 8);
    EXPECT_NEAR(anim->normalizedTime(), 110.0f / 30.0f, 0.01f);

    // A speed parameter of 2 doubles the rate.
    anim->setFloat("Rate", 2.0f);
    w.frames(60);
    EXPECT_EQ(counter->steps, 16);
}

// A receiver that changes what hears the events while they fire: on its first Step it adds
// another receiver (which must hear the very next event) and hands the animator a copy of its
// graph (the events already collected from the old one must still arrive, and nothing may read
// the old graph after it is dropped).
class Recruiter : public Component {
public:
    int steps = 0;
    OtherListener* recruit = nullptr;
    void Step() {
        if (++steps > 1) return;
        recruit = sceneObject().addComponent<OtherListener>();
        auto* a = sceneObject().getComponent<Animator>();
        a->setController(std::make_shared<AnimatorGraph>(*a->controller));
        a->setBool("Go", true);
        a->play("Run");
    }
    static void reflect(TypeBuilder<Recruiter>& t) { t.method("Step", &Recruiter::Step); }
};

// Receivers are bound once per graph and object, so every change to the object's components and
// every new controller must reach the events: a receiver added between frames, one destroyed,
// and one added by a handler in the middle of a frame's events.
TEST_F(AnimatorTest, EventReceiversFollowComponentsAddedAndRemoved) {
    anim->setBool("Go", true);
    anim->play("Run");
    w.frames(10); // a third of a pass: the event at 0 only
    EXPECT_EQ(counter->steps, 1);

    auto* other = obj->addComponent<OtherListener>();
    w.frames(10); // to two thirds: the event at 0.5
    EXPECT_EQ(counter->steps, 2);
    EXPECT_EQ(other->steps, 1);

    w.scene().destroy(*counter);
    w.frames(30); // one more pass: two events, heard by the one receiver left
    EXPECT_EQ(other->steps, 3);

    // One frame that passes two events: the first makes a new receiver, the second reaches it.
    w.registry.add<Recruiter>("Recruiter");
    auto& rider = w.scene().createObject("Rider");
    auto* a = rider.addComponent<Animator>();
    auto* recruiter = rider.addComponent<Recruiter>();
    a->setController(AnimatorGraph::parse(Json::parse(kGraph), "test.json"));
    a->setBool("Go", true);
    a->play("Run", 0, 0.9f);
    a->setFloat("Rate", 21.0f); // 0.7 of a pass a frame: 0.9 to 1.6 passes the events at 1.0 and 1.5
    w.frames(1);
    EXPECT_EQ(recruiter->steps, 2);
    ASSERT_NE(recruiter->recruit, nullptr);
    EXPECT_EQ(recruiter->recruit->steps, 1);
}

// Past 2^24 passes a float counter no longer moves by one: the frame must still end, with a
// bounded number of events, and an animator sped up beyond reason stands still with one error.
TEST_F(AnimatorTest, WorkPerFrameStaysBoundedWhateverTheTimeAndSpeed) {
    anim->setBool("Go", true);
    anim->play("Run", 0, 16777216.0f);
    anim->setFloat("Rate", 1000.0f); // about 33 passes a frame
    w.frames(2);
    EXPECT_GT(counter->steps, 0);
    EXPECT_LE(counter->steps, 2 * 2 * 65);

    counter->steps = 0;
    anim->play("Run", 0, 0.0f);
    anim->setFloat("Rate", 1.0f);
    anim->speed = 1e30f;
    w.frames(10);
    EXPECT_EQ(counter->steps, 0);
    EXPECT_EQ(w.engine->contentErrors(), 1);
    EXPECT_NE(w.engine->lastContentError().find("Animator on 'Horse': speed"), std::string::npos)
        << w.engine->lastContentError();
}

TEST_F(AnimatorTest, EventWithoutReceiverIsLoggedOnce) {
    auto& bare = w.scene().createObject("Bare");
    auto* a = bare.addComponent<Animator>();
    a->setController(anim->controller);
    a->setBool("Go", true);
    a->play("Run");
    w.frames(120);
    EXPECT_EQ(logLines("'Step' has no receiver"), 1u);
}

TEST_F(AnimatorTest, DisabledAnimatorAndTimeScaleZeroDoNotAdvance) {
    anim->setBool("Go", true);
    anim->play("Run");
    anim->setEnabled(false);
    w.frames(60);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.0f);
    EXPECT_EQ(counter->steps, 0);
    // Enabling plays from where it stood.
    anim->setEnabled(true);
    w.frames(12);
    EXPECT_NEAR(anim->normalizedTime(), 0.4f, 0.01f);
    EXPECT_EQ(counter->steps, 1);

    w.clock().setTimeScale(0.0f);
    float t = anim->normalizedTime();
    w.frames(30);
    EXPECT_FLOAT_EQ(anim->normalizedTime(), t);
    w.clock().setTimeScale(0.5f);
    w.frames(30); // 0.25 s of game time = half a pass
    EXPECT_NEAR(anim->normalizedTime(), t + 0.5f, 0.02f);
}

TEST_F(AnimatorTest, UnknownParametersAndTypeMismatchesAreIgnoredWithOneLineEach) {
    for (int i = 0; i < 10; ++i) {
        anim->setFloat("Gallop", 1.0f);
        anim->setBool("Gallop", true);
        anim->setFloat("Go", 1.0f); // Go is a bool
        w.frames(1);
    }
    EXPECT_EQ(logLines("no parameter 'Gallop'"), 1u);
    EXPECT_EQ(logLines("'Go' has another type"), 1u);
    EXPECT_FALSE(anim->getBool("Go"));
    EXPECT_EQ(anim->currentStateName(), "Idle");
}

TEST_F(AnimatorTest, PoseReportsStateBlendAndFloats) {
    anim->setFloat("Speed", 0.75f);
    anim->setBool("Go", true);
    w.frames(4); // 1/60 s into a 0.1 s blend after the first frame starts it
    AnimatorPose p = anim->pose();
    EXPECT_EQ(p.state, "Idle");
    EXPECT_EQ(p.nextState, "Run");
    EXPECT_GT(p.blend, 0.2f);
    EXPECT_LT(p.blend, 0.8f);
    ASSERT_EQ(p.floats.size(), 2u);
    EXPECT_EQ(p.floats[0].first, "Speed");
    EXPECT_FLOAT_EQ(p.floats[0].second, 0.75f);
}

// A step looks for a transition only when something it reads may have changed, so every way of
// changing a parameter or the state must lead to a search, however long the animator stood still.
TEST(AnimatorSearch, EveryParameterWriteAndEveryStateChangeIsSeenByTheNextStep) {
    const char* graph = R"({
      "parameters": [{"name": "Speed", "type": "float"}, {"name": "Go", "type": "bool"},
                     {"name": "Mode", "type": "int"}, {"name": "Hop", "type": "trigger"}],
      "states": [{"name": "Wait", "length": 1, "loop": true}, {"name": "Done", "length": 1, "loop": true}],
      "transitions": [
        {"from": "Wait", "to": "Done", "conditions": [{"param": "Speed", "op": "greater", "value": 0.5}]},
        {"from": "Wait", "to": "Done", "conditions": [{"param": "Go"}]},
        {"from": "Wait", "to": "Done", "conditions": [{"param": "Mode", "op": "equals", "value": 3}]},
        {"from": "Wait", "to": "Done", "conditions": [{"param": "Hop"}]}
      ]
    })";
    const int speed = Animator::stringToHash("Speed"), go = Animator::stringToHash("Go");
    const int mode = Animator::stringToHash("Mode"), hop = Animator::stringToHash("Hop");
    const float dt = 1.0f / 60.0f;
    struct Case {
        const char* what;
        std::function<void(Animator&)> write;
    };
    const Case cases[] = {
        {"setFloat by name", [](Animator& a) { a.setFloat("Speed", 0.75f); }},
        {"setFloat by id", [&](Animator& a) { a.setFloat(speed, 0.75f); }},
        {"damped setFloat by name", [&](Animator& a) { a.setFloat("Speed", 60.0f, 0.1f, dt); }},
        {"damped setFloat by id", [&](Animator& a) { a.setFloat(speed, 60.0f, 0.1f, dt); }},
        {"setBool by name", [](Animator& a) { a.setBool("Go", true); }},
        {"setBool by id", [&](Animator& a) { a.setBool(go, true); }},
        {"setInteger by name", [](Animator& a) { a.setInteger("Mode", 3); }},
        {"setInteger by id", [&](Animator& a) { a.setInteger(mode, 3); }},
        {"setTrigger by name", [](Animator& a) { a.setTrigger("Hop"); }},
        {"setTrigger by id", [&](Animator& a) { a.setTrigger(hop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::EngineWorld w;
        Animator* a = w.scene().createObject("Horse").addComponent<Animator>();
        a->setController(AnimatorGraph::parse(Json::parse(graph), "test.json"));
        a->setFloat("Speed", 0.25f); // a write that makes no condition hold
        w.frames(30);
        ASSERT_EQ(a->currentStateName(), "Wait");
        c.write(*a);
        w.frames(1);
        EXPECT_EQ(a->currentStateName(), "Done");
    }

    // With Go already true, entering Wait again by play() or at the end of a cross-fade is
    // enough: no parameter is written after the state changes.
    test::EngineWorld w;
    Animator* a = w.scene().createObject("Horse").addComponent<Animator>();
    a->setController(AnimatorGraph::parse(Json::parse(graph), "test.json"));
    a->setBool("Go", true);
    w.frames(5);
    ASSERT_EQ(a->currentStateName(), "Done");
    a->play("Wait");
    EXPECT_EQ(a->currentStateName(), "Wait");
    w.frames(1);
    EXPECT_EQ(a->currentStateName(), "Done");
    w.frames(5);
    a->crossFadeInFixedTime("Wait", 0.1f);
    w.frames(8); // the step that ends the 0.1 s blend finds Wait -> Done
    EXPECT_FALSE(a->isInTransition());
    EXPECT_EQ(a->currentStateName(), "Done");
    // A new controller starts in its default state, where its defaults may already hold.
    Json eager = Json::parse(graph);
    eager["parameters"][1]["default"] = true;
    a->setController(AnimatorGraph::parse(eager, "eager.json"));
    EXPECT_EQ(a->currentStateName(), "Wait");
    w.frames(1);
    EXPECT_EQ(a->currentStateName(), "Done");
}

// ---- the graph file -----------------------------------------------------------------------------

TEST(AnimatorGraphFile, MistakesNameTheFileAndThePlace) {
    struct Case {
        const char* json;
        const char* where;
        const char* what;
    };
    const Case cases[] = {
        {R"({"states": []})", "/states", "at least one state"},
        {R"({"states": [{"name": "A", "lenght": 1}]})", "/states/0/lenght", "unknown key"},
        {R"({"states": [{"name": "A", "length": 0}]})", "/states/0/length", "positive"},
        {R"({"states": [{"name": "A", "length": 1e-30, "loop": true}]})", "/states/0/length",
         "at least 0.001"},
        {R"({"states": [{"name": "A", "speed": 1e30, "loop": true}]})", "/states/0/speed", "at most 100"},
        {R"({"states": [{"name": "A", "events": [{"time": 1.5, "function": "F"}]}]})",
         "/states/0/events/0/time", "normalized"},
        {R"({"parameters": [{"name": "P", "type": "double"}], "states": [{"name": "A"}]})",
         "/parameters/0/type", "unknown parameter type"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})",
         "/transitions/0/to", "no state named 'B'"},
        {R"({"parameters": [{"name": "F", "type": "float"}], "states": [{"name": "A"}],
             "transitions": [{"from": "any", "to": "A", "conditions": [{"param": "F", "op": "true"}]}]})",
         "/transitions/0/conditions/0/op", "does not apply"},
        {R"({"states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}]})",
         "/transitions/0", "conditions or an exit time"},
        {R"({"parameters": [{"name": "I", "type": "int"}], "states": [{"name": "A"}],
             "transitions": [{"from": "any", "to": "A", "conditions": [{"param": "I", "op": "equals"}]}]})",
         "/transitions/0/conditions/0", "needs a \"value\""},
        {R"({"states": [{"name": "A"}], "defaultState": "Z"})", "/defaultState", "no state named 'Z'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            AnimatorGraph::parse(Json::parse(c.json), "animators/Bad.json");
            ADD_FAILURE() << "no error";
        } catch (const LoadError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(std::string("animators/Bad.json: ") + c.where + ":"), std::string::npos)
                << msg;
            EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
        }
    }
}

TEST(AnimatorGraphFile, ShippedGraphsLoadAndServeAsFieldsAndArguments) {
    test::EngineWorld w;
    namespace fs = std::filesystem;
    int count = 0;
    for (auto& e : fs::directory_iterator(fs::path(HR_SOURCE_CONTENT_DIR) / "animators")) {
        if (e.path().extension() != ".json") continue;
        std::string path = "animators/" + e.path().stem().string();
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(AnimatorGraph::load(w.engine->resources(), path));
        ++count;
    }
    EXPECT_GE(count, 5);

    // Cached per path, and reachable by kind for operation arguments.
    auto horse = AnimatorGraph::load(w.engine->resources(), "animators/Horse");
    auto byKind = w.engine->resources().loadAsset("animator", "animators/Horse");
    EXPECT_EQ(byKind.get(), horse.get());
    for (const char* p : {"Forward", "OnGround", "Jump", "Idle", "Sprint", "SprintSpeed", "SprintJump"})
        EXPECT_GE(horse->findParameter(Animator::stringToHash(p)), 0) << p;
    for (const char* s : {"Gallop", "Jump1", "H_Idle_01"})
        EXPECT_GE(horse->findState(s), 0) << s;

    EXPECT_THROW(AnimatorGraph::load(w.engine->resources(), "animators/Missing"), LoadError);
    EXPECT_THROW(AnimatorGraph::load(w.engine->resources(), "../animators/Horse"), LoadError);
}

TEST(AnimatorGraphFile, GateDisabledInSceneDataOpensWhenEnabled) {
    test::EngineWorld w;
    Json scene = Json::parse(R"({"name": "Gates", "objects": [
        {"name": "Gate", "tag": "Door", "components": [
            {"type": "Animator", "enabled": false, "controller": {"animator": "animators/Gate"}}]}]})");
    w.scene().finishBuild(SceneLoader::buildScene(w.scene(), scene, "scenes/Gates.json"));
    auto* gate = w.scene().findWithTag("Door")->getComponent<Animator>();
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(gate->controller, nullptr);
    w.runSeconds(3.0);
    EXPECT_EQ(gate->currentStateName(), "GateOpening");
    EXPECT_FLOAT_EQ(gate->normalizedTime(), 0.0f); // still closed
    gate->setEnabled(true);
    w.runSeconds(0.6);
    EXPECT_TRUE(gate->isCurrentStateTag("Opening"));
    EXPECT_NEAR(gate->normalizedTime(), 0.5f, 0.02f);
    w.runSeconds(1.0);
    EXPECT_TRUE(gate->isCurrentStateTag("Open"));
}

TEST(AnimatorGraphFile, CountdownDisplayCallsItsStepsInOrderOnce) {
    // The countdown display's clip drives the countdown sounds through its component's operations.
    struct Steps : Component {
        std::vector<std::string> calls;
        void Count1() { calls.push_back("1"); }
        void Count2() { calls.push_back("2"); }
        void Count3() { calls.push_back("3"); }
        void CountGo() { calls.push_back("Go"); }
        static void reflect(TypeBuilder<Steps>& t) {
            t.method("Count1", &Steps::Count1)
                .method("Count2", &Steps::Count2)
                .method("Count3", &Steps::Count3)
                .method("CountGo", &Steps::CountGo);
        }
    };
    test::EngineWorld w;
    w.registry.add<Steps>("Steps");
    auto& display = w.scene().createObject("CountDown");
    auto* steps = display.addComponent<Steps>();
    auto* a = display.addComponent<Animator>();
    a->setController(AnimatorGraph::load(w.engine->resources(), "animators/CountDown"));
    w.runSeconds(4.3);
    EXPECT_EQ(steps->calls, (std::vector<std::string>{"3", "2", "1", "Go"}));
    w.runSeconds(5.0);
    EXPECT_EQ(steps->calls.size(), 4u);
}

} // namespace
} // namespace hr
