// The settings panel's race choices in the shipped gameplay scene: tilt steering takes the input
// script's tilt readings as turns, and the follow camera replaces the chase camera.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/PlayerSettings.h"
#include "frontend/RaceSettings.h"
#include "locomotion/CameraFollow.h"
#include "locomotion/HorseController.h"
#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "session/InputScript.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

struct SettingsRace : ::testing::Test {
    test::TestWorld w;
    void TearDown() override { PlayerPrefsManager::setCurrentLevel(0); }

    MyBaseController* horse() {
        return GameManager::inst ? GameManager::inst->horseController.get() : nullptr;
    }
    float yaw() {
        glm::vec3 f = horse()->transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }
    // Level 1 with `script`, run for `seconds` of real time.
    void race(const std::string& script, double seconds) {
        PlayerPrefsManager::setCurrentLevel(0);
        w.engine->scenes().loadNow("GamePlay");
        InputScript s = InputScript::parse(script, "tilt.json");
        ScriptPlayer player(s, *w.engine, {});
        const double dt = 1.0 / 60.0;
        for (int i = 0; i < seconds / dt; ++i) {
            ASSERT_TRUE(player.step(i * dt)) << player.error();
            w.engine->frameSeconds(dt);
            if (horse() && !horse()->hasStarted()) startYaw = yaw();
        }
    }
    float startYaw = 0.0f;
};

// Leaning from the first moment of the race for 1.2 s: the lean steps once at once and again after
// each half-second cool-down, three steps of 5 degrees.
TEST_F(SettingsRace, AScriptedTiltTurnsTheHorseOnlyWithTheTiltSetting) {
    struct Case {
        int steering;
        float lean;
        float heading; // the race controller's target heading afterwards
    } cases[] = {{1, 0.4f, 15.0f}, {1, -0.4f, -15.0f}, {1, 0.05f, 0.0f}, {0, 0.4f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "steering " << c.steering << ", lean " << c.lean);
        w.prefs.setInt(PlayerSettings::kSteering, c.steering);
        const std::string lean = std::to_string(c.lean);
        race(R"({"actions": [{"wait_for": "Canvas/Controls", "tilt": [)" + lean +
                 R"(, 0, -1]}, {"after": 1.2, "tilt": [0, 0, -1]}]})",
             14.0);
        ASSERT_NE(horse(), nullptr);
        ASSERT_TRUE(horse()->hasStarted());
        auto* tilt = horse()->getComponent<HorseController>();
        EXPECT_EQ(tilt != nullptr, c.steering == 1);
        EXPECT_FLOAT_EQ(horse()->targetHeading(), c.heading);
        // The body itself turned that way (eased toward the target, so not all the way yet).
        float turned = std::remainder(yaw() - startYaw, 360.0f);
        if (c.heading == 0.0f)
            EXPECT_NEAR(turned, 0.0f, 1.0f);
        else
            EXPECT_GT(turned * c.heading, 0.0f) << "turned " << turned;
        if (tilt) {
            // The tilt form steers only: the race controller moves the body.
            EXPECT_FALSE(tilt->hasStarted());
        }
    }
}

TEST_F(SettingsRace, TheFollowCameraTakesOverFromTheChaseCameraWhenChosen) {
    for (int view : {0, 1}) {
        SCOPED_TRACE(view);
        w.prefs.setInt(PlayerSettings::kCamera, view);
        race(R"({"actions": []})", 3.0);
        ASSERT_NE(horse(), nullptr);
        auto* follow = w.scene().findComponent<CameraFollow>();
        auto* chase = w.scene().findComponent<PlayerCamera>();
        ASSERT_TRUE(follow && chase);
        EXPECT_EQ(follow->enabled(), view == 1);
        EXPECT_EQ(chase->enabled(), view == 0);
        if (view == 1) {
            EXPECT_EQ(follow->target.get(), &horse()->transform());
            // It keeps its offset from the horse once it has closed the gap.
            glm::vec3 gap = follow->transform().position() - horse()->transform().position();
            EXPECT_NEAR(glm::length(gap - follow->offset), 0.0f, 0.5f);
        }
    }
}

} // namespace
} // namespace hr
