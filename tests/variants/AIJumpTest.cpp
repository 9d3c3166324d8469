// The rival's jump pieces: the arc between two points with its apex and landing, the jump-room test
// against everything but layer 8 with its coloured debug lines, the target distance and the agent
// switch-off half a second after it is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/NavAgent.h"
#include "rivals/AIJump.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

// A rival facing +Z at the origin with an agent, and whatever `extra` objects a case needs.
struct JumpWorld {
    TestWorld w;
    SceneObject* rival = nullptr;
    AIJump* jump = nullptr;

    explicit JumpWorld(const std::string& extra = "", const std::string& fields = R"("testLenght": 3)") {
        test::buildScene(w, "[" + extra + R"({"name": "Rival",
            "components": [{"type": "NavAgent"}, {"type": "AIJump", )" +
                                fields + R"(}]}])");
        rival = w.scene().find("Rival");
        jump = rival->getComponent<AIJump>();
        w.frames(1);
    }
};

TEST(AIJumpArc, ApexAndLandingForTwoDistances) {
    struct Case {
        float d;
        float apex; // sqrt(d^2/4 + 1) - 1
    };
    for (Case c : {Case{2.0f, std::sqrt(2.0f) - 1.0f}, Case{10.0f, std::sqrt(26.0f) - 1.0f}}) {
        SCOPED_TRACE("d = " + std::to_string(c.d));
        JumpWorld j;
        AIJump& a = *j.jump;
        a.jumpStartPoint = {0, 0, 0};
        a.jumpLandPoint = {c.d, 0, 0};
        a.startTime = 0.0f;
        a.jumpTimerReset = 0.0f;

        // The first step, at air time 0, is exactly at the start point.
        ASSERT_TRUE(test::invoke(a, "HandleAirMovment"));
        EXPECT_NEAR(glm::length(j.rival->transform().position()), 0.0f, 1e-5f);

        float peak = 0.0f, peakX = 0.0f;
        int steps = 1;
        float before = c.d;
        while (!a.endJump && steps < 200) {
            j.w.frames(1);
            glm::vec3 p = j.rival->transform().position();
            before = glm::distance(p, a.jumpLandPoint);
            test::invoke(a, "HandleAirMovment");
            ++steps;
            p = j.rival->transform().position();
            if (p.y > peak) {
                peak = p.y;
                peakX = p.x;
            }
            EXPECT_NEAR(p.z, 0.0f, 1e-4f);
        }
        ASSERT_TRUE(a.endJump);
        // The step at fraction 1/2 (air time 1 s of the default 2) lies on the apex.
        EXPECT_NEAR(peak, c.apex, 2e-3f);
        EXPECT_NEAR(peakX, c.d * 0.5f, 0.05f);
        // It lands at the first step within 0.5 of the landing point, at the latest when the
        // fraction reaches 1 (120 steps of 1/60 s after the first).
        glm::vec3 landed = j.rival->transform().position();
        EXPECT_LT(glm::distance(landed, glm::vec3(c.d, 0, 0)), 0.5f);
        EXPECT_GE(before, 0.5f);
        EXPECT_LE(steps, 122);
        EXPECT_EQ(a.jumpStartPoint, a.jumpLandPoint);
        EXPECT_FLOAT_EQ(a.jumpTimerReset, 0.0f);
    }
}

TEST(AIJumpRoom, RaysAheadAndUpIgnoreOnlyLayerEight) {
    struct Case {
        const char* name;
        const char* obstacle; // an object JSON, or empty
        bool room;
    };
    const Case cases[] = {
        {"open sky", "", true},
        // Ahead at the top of the 3-unit column: the ray from (0, 3.5, 0) along +Z.
        {"wall ahead", R"({"name": "Wall", "transform": {"position": [0, 3.5, 2]},
            "components": [{"type": "BoxCollider", "size": [4, 1, 0.5]}]},)",
         false},
        {"roof above", R"({"name": "Roof", "transform": {"position": [0, 2.5, 0]},
            "components": [{"type": "BoxCollider", "size": [4, 0.2, 4]}]},)",
         false},
        {"wall ahead on layer 8", R"({"name": "Wall", "layer": 8, "transform": {"position": [0, 3.5, 2]},
            "components": [{"type": "BoxCollider", "size": [4, 1, 0.5]}]},)",
         true},
        {"roof above on layer 8",
         R"({"name": "Roof", "layer": "JumpIgnore", "transform": {"position": [0, 2.5, 0]},
            "components": [{"type": "BoxCollider", "size": [4, 0.2, 4]}]},)",
         true},
        {"wall beyond the ray's length", R"({"name": "Wall", "transform": {"position": [0, 3.5, 4]},
            "components": [{"type": "BoxCollider", "size": [4, 1, 0.5]}]},)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JumpWorld j(c.obstacle);
        j.jump->hasRoomToJump = !c.room;
        j.w.engine->log().clear();
        ASSERT_TRUE(test::invoke(*j.jump, "TestRoomForJump"));
        EXPECT_EQ(j.jump->hasRoomToJump, c.room);
        const char* colour = c.room ? "green" : "red";
        EXPECT_TRUE(test::logHas(j.w, std::string("jump room ray (0.00, 3.50, 0.00) + (0.00, 0.00, 3.00) ") +
                                          colour));
        EXPECT_TRUE(test::logHas(j.w, std::string("jump room ray (0.00, 0.50, 0.00) + (0.00, 3.00, 0.00) ") +
                                          colour));
    }
}

TEST(AIJumpParts, TargetDistanceAndAgentSwitchOff) {
    JumpWorld j(R"({"name": "Flag", "transform": {"position": [3, 0, 4]}},)",
                R"("testLenght": 3, "target": {"ref": "Flag"}, "distToTarget": -1)");
    test::invoke(*j.jump, "GetTargetDist");
    EXPECT_FLOAT_EQ(j.jump->distToTarget, 5.0f);
    j.jump->target.reset();
    j.jump->distToTarget = 7.0f;
    test::invoke(*j.jump, "GetTargetDist");
    EXPECT_FLOAT_EQ(j.jump->distToTarget, 7.0f) << "no target leaves the distance as it was";

    auto* agent = j.rival->getComponent<NavAgent>();
    ASSERT_EQ(j.jump->agent.get(), agent);
    ASSERT_TRUE(test::invoke(*j.jump, "OffNavMesh"));
    j.w.frames(29);
    EXPECT_TRUE(agent->enabled());
    j.w.frames(1);
    EXPECT_FALSE(agent->enabled());

    // Without an agent the routine does nothing.
    JumpWorld none;
    none.rival->getComponent<NavAgent>()->setEnabled(false);
    none.jump->agent.reset();
    test::invoke(*none.jump, "OffNavMesh");
    none.w.frames(40);
    EXPECT_EQ(none.w.engine->contentErrors(), 0);
}

} // namespace
} // namespace hr
