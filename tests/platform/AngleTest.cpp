// math::deltaAngle skips the library's fmod for differences already within a turn, and math::toYaw
// reads only the heading of math::toEuler: both answers must stay the full form's to the bit (signed
// zeros and NaN included), since headings feed the race.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/Math.h"

namespace hr::test {
namespace {

float libraryDeltaAngle(float current, float target) {
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

uint32_t bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

TEST(Angle, DeltaAngleIsTheLibraryFormToTheBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float justUnder = std::nextafter(360.0f, 0.0f);
    struct Case {
        float current, target;
    } cases[] = {
        {0.0f, 0.0f},      {0.0f, -0.0f},      {-0.0f, 0.0f},     {10.0f, 10.0f},    {180.0f, 0.0f},
        {0.0f, 180.0f},    {-180.0f, 0.0f},    {0.0f, -180.0f},   {0.0f, 360.0f},    {0.0f, -360.0f},
        {0.0f, justUnder}, {0.0f, -justUnder}, {-180.5f, 180.5f}, {179.9f, -179.9f}, {0.0f, 540.0f},
        {0.0f, -540.0f},   {0.0f, 721.25f},    {1e9f, -1e9f},     {0.0f, tiny},      {tiny, 0.0f},
        {0.0f, inf},       {inf, 0.0f},        {inf, inf},        {0.0f, nan},       {nan, 0.0f},
    };
    for (const Case& c : cases) {
        float got = math::deltaAngle(c.current, c.target), want = libraryDeltaAngle(c.current, c.target);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << c.current << " -> " << c.target;
        else
            EXPECT_EQ(bits(got), bits(want))
                << c.current << " -> " << c.target << ": " << got << " vs " << want;
    }
    // Headings as atan2 gives them in degrees, and a little beyond a turn either way.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> angle(-400.0f, 400.0f);
    for (int i = 0; i < 20000; ++i) {
        float a = angle(gen), b = angle(gen);
        ASSERT_EQ(bits(math::deltaAngle(a, b)), bits(libraryDeltaAngle(a, b))) << a << " -> " << b;
    }
}

TEST(Angle, YawIsTheHeadingOfTheEulerAnglesToTheBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<glm::quat> cases = {
        glm::quat(1, 0, 0, 0),
        glm::quat(0, 0, 1, 0),           // half a turn about Y
        glm::quat(-1, 0, 0, 0),          // the same rotation, the other sign
        math::fromEuler({90, 30, 0}),    // pitched straight down: gimbal lock folds the roll in
        math::fromEuler({-90, 200, 45}), // straight up, with a roll
        math::fromEuler({89.99f, 10, 5}),
        glm::quat(2, 0, 3, 0), // not unit length
        glm::quat(nan, 0, 0, 0),
    };
    // Horses, cameras and rivals: mostly a heading, a little pitch and roll; and anything at all.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> heading(-720.0f, 720.0f), tilt(-20.0f, 20.0f), any(-1.0f, 1.0f);
    for (int i = 0; i < 10000; ++i) {
        cases.push_back(math::fromEuler({tilt(gen), heading(gen), tilt(gen)}));
        cases.push_back(glm::quat(any(gen), any(gen), any(gen), any(gen)));
    }
    for (const glm::quat& q : cases) {
        float want = math::toEuler(q).y, got = math::toYaw(q);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got));
        else
            ASSERT_EQ(bits(got), bits(want)) << q.w << " " << q.x << " " << q.y << " " << q.z;
    }
}

} // namespace
} // namespace hr::test
