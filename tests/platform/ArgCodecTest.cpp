// Operation arguments arrive as whatever the caller had (a slider's float, a toggle's bool) and are
// converted to the operation's parameter type.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Registry.h"

namespace hr {
namespace {

TEST(ArgCodec, FloatsBecomeIntsTruncatedAndInsideTheRange) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct {
        float in;
        int out;
    } cases[] = {
        {3.7f, 3},
        {-3.7f, -3},
        {0.0f, 0},
        {2147483520.0f, 2147483520}, // the largest float below 2^31 still fits
        {2147483648.0f, kMax},
        {1e30f, kMax},
        {std::numeric_limits<float>::infinity(), kMax},
        {-2147483648.0f, kMin},
        {-1e30f, kMin},
        {-std::numeric_limits<float>::infinity(), kMin},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArgCodec<int>::from(ArgValue{c.in}), c.out) << c.in;
    EXPECT_EQ(ArgCodec<int>::from(ArgValue{true}), 1);
}

} // namespace
} // namespace hr
