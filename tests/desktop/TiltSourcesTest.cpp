// The desktop's tilt readings as the game is given them: the mouse's place across the window, and
// levelling (sensors only) and scaling by the player's settings.
#ifdef HR_HAS_DESKTOP
#include "desktop/TiltSources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hr::desktop {
namespace {

TEST(TiltReadings, TheMouseLeansByItsPlaceAcrossTheWindow) {
    struct Case {
        float x, width, tilt;
    } cases[] = {{640, 1280, 0},  {0, 1280, -1},   {1280, 1280, 1}, {960, 1280, 0.5f},
                 {-50, 1280, -1}, {2000, 1280, 1}, {NAN, 1280, 0},  {100, 0, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(mouseTilt(c.x, c.width), c.tilt) << c.x << " of " << c.width;
}

TEST(TiltReadings, SensorsAreLevelledByTheCentreAndEverySourceIsScaled) {
    const glm::vec3 raw(0.3f, 0.1f, -0.9f);
    struct Case {
        TiltSource source;
        float x;
    } cases[] = {{TiltSource::Device, (0.3f - 0.2f) * 2.0f},
                 {TiltSource::ControllerSensor, (0.3f - 0.2f) * 2.0f},
                 {TiltSource::Stick, 0.3f * 2.0f},
                 {TiltSource::Mouse, 0.3f * 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(tiltSourceName(c.source));
        glm::vec3 g = levelledTilt(c.source, raw, 0.2f, 2.0f);
        EXPECT_NEAR(g.x, c.x, 1e-6f);
        EXPECT_FLOAT_EQ(g.y, raw.y); // only the sideways lean steers
        EXPECT_FLOAT_EQ(g.z, raw.z);
    }
}

} // namespace
} // namespace hr::desktop
#endif
