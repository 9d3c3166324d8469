// The first window's size: the asked one where the display has room, otherwise the same shape
// shrunk to fit with room for its frame (an 800 x 600 screen must not get a 1280 x 720 window).
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include "desktop/Window.h"

namespace hr::desktop {
namespace {

TEST(WindowFit, TheFirstWindowFitsTheDisplay) {
    struct Case {
        glm::ivec2 usable, expected;
    } cases[] = {
        {{1920, 1040}, {1280, 720}}, // room to spare
        {{800, 570}, {760, 427}},    // a small screen: shrunk, still 16:9
        {{1366, 728}, {1164, 655}},  // a laptop: the height decides
        {{0, 0}, {1280, 720}},       // no display size known
    };
    for (const Case& c : cases) {
        glm::ivec2 got = fitWindow({1280, 720}, c.usable);
        EXPECT_EQ(got.x, c.expected.x) << c.usable.x << "x" << c.usable.y;
        EXPECT_EQ(got.y, c.expected.y) << c.usable.x << "x" << c.usable.y;
        if (c.usable.x > 0) {
            EXPECT_LE(got.x, c.usable.x);
            EXPECT_LE(got.y, c.usable.y);
        }
    }
}

} // namespace
} // namespace hr::desktop
#endif
