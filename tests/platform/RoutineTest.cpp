// Timed routines and scheduled calls: start runs to the first wait, waits follow game time,
// next-frame waits ignore the time scale, deactivation cancels routines but not calls.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "support/EngineWorld.h"

namespace hr {
namespace {

// Checks how a component's routines and scheduled calls run against game time, and that equally
// seeded random sources stay in step. Stepper's routines append to a log and its Ping bumps a
// counter, so a test starts one, advances whole frames of 1/60 s and counts what was recorded. The
// fixture registers Stepper before adding it to an object, and reflect is what makes Ping and
// EveryFrame reachable by name.
class Stepper : public Component {
public:
    std::vector<std::string> log;
    int calls = 0;
    Routine Wait(float s) {
        log.push_back("begin");
        co_await seconds(s);
        log.push_back("after " + std::to_string(s));
    }
    Routine EveryFrame() {
        for (;;) {
            log.push_back("tick");
            co_await nextFrame();
        }
    }
    Routine StopsItself() {
        log.push_back("a");
        // Cancels the very routine that is running; the body still goes on to its next wait, but
        // is not resumed from there.
        stopAllRoutines();
        co_await nextFrame();
        log.push_back("never");
    }
    void Ping() { ++calls; }
    static void reflect(TypeBuilder<Stepper>& t) {
        t.method("Ping", &Stepper::Ping).method("EveryFrame", &Stepper::EveryFrame);
    }
};

struct RoutineTest : ::testing::Test {
    test::EngineWorld w;
    Stepper* s = nullptr;
    void SetUp() override {
        w.registry.add<Stepper>("Stepper");
        s = w.scene().createObject("S").addComponent<Stepper>();
    }
};

TEST_F(RoutineTest, StartRunsToTheFirstWaitAndWaitsCountGameTime) {
    s->startRoutine(s->Wait(1.5f));
    EXPECT_EQ(s->log, std::vector<std::string>{"begin"});
    w.frames(89); // 1.4833 s
    EXPECT_EQ(s->log.size(), 1u);
    w.frames(1); // exactly 1.5 s: no frame lost to rounding
    EXPECT_EQ(s->log.size(), 2u);
}

TEST_F(RoutineTest, TimeScaleZeroStallsSecondsButNotNextFrame) {
    s->startRoutine(s->Wait(0.1f));
    s->startRoutine(s->EveryFrame());
    w.clock().setTimeScale(0.0f);
    w.frames(30);
    // One tick comes from the start itself, before any frame, and 30 from the frames.
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "tick"), 31);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "after 0.100000"), 0);
    w.clock().setTimeScale(1.0f);
    // Six frames of 1/60 s make up the whole 0.1 s, so the stalled 30 counted for nothing.
    w.frames(6);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "after 0.100000"), 1);
}

TEST_F(RoutineTest, DeactivationCancelsRoutinesButNotScheduledCalls) {
    s->startRoutine(s->EveryFrame());
    s->schedule("Ping", 0.5f);
    w.frames(2);
    s->sceneObject().setActive(false);
    size_t ticks = s->log.size();
    // The call is due at 0.5 s, frame 30, well after the deactivation at frame 2.
    w.frames(60);
    EXPECT_EQ(s->log.size(), ticks);
    EXPECT_EQ(s->calls, 1);
    EXPECT_EQ(w.scene().routineCount(), 0u);
}

TEST_F(RoutineTest, RoutineStoppingItselfAndDestroyedOwnersAreSafe) {
    s->startRoutine(s->StopsItself());
    w.frames(3);
    EXPECT_EQ(s->log, std::vector<std::string>{"a"});
    s->startRoutine(s->EveryFrame());
    s->schedule("Ping", 1.0f);
    w.scene().destroy(s->sceneObject());
    // Twice the call's one-second delay, so a call that outlived its owner would have come due.
    w.frames(120);
    EXPECT_EQ(w.scene().routineCount(), 0u);
    EXPECT_EQ(w.scene().scheduledCallCount(), 0u);
}

TEST_F(RoutineTest, RoutinesAndCallsByName) {
    EXPECT_TRUE(s->startRoutine("EveryFrame"));
    EXPECT_FALSE(s->startRoutine("Nope"));
    w.frames(2);
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), "tick"), 3);
    s->schedule("Ping", 0.0f);
    s->schedule("Missing", 0.0f);
    w.frames(1);
    EXPECT_EQ(s->calls, 1);
    EXPECT_TRUE(w.engine->log().contains("scheduled call: Stepper has no operation 'Missing'"));
}

TEST(RandomTest, SameSeedSameSequenceAndRangesHold) {
    Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        int x = a.range(0, 7);
        EXPECT_EQ(x, b.range(0, 7));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 7);
        float f = a.range(3.0f, 5.0f);
        EXPECT_EQ(f, b.range(3.0f, 5.0f));
        EXPECT_GE(f, 3.0f);
        EXPECT_LE(f, 5.0f);
        glm::vec3 p = a.insideUnitSphere();
        EXPECT_LE(glm::dot(p, p), 1.0f);
        // Drawn only to keep b level with a; without it the next round's comparisons would fail.
        b.insideUnitSphere();
    }
    // An empty range gives its lower bound.
    EXPECT_EQ(a.range(5, 5), 5);
}

} // namespace
} // namespace hr
