// The scene drawn at a fraction of the window's resolution: --render-scale takes 0.25..1 and
// refuses the rest, and a scaled race frame is the full-resolution one stretched over the whole
// window, softer but in place, with the HUD drawn sharp on top.
#include <gtest/gtest.h>

#ifdef HR_HAS_DESKTOP
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopGame.h"
#include "session/OptionFields.h"
#include "support/DesktopRun.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using desktop::DesktopFlags;

TEST(RenderScaleFlag, TakesAFractionFromAQuarterToOneAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        float scale;
    };
    const Case cases[] = {
        {{}, true, 0.0f}, // not given: the renderer picks
        {{"--render-scale", "0.5"}, true, 0.5f},
        {{"--render-scale", "0.25"}, true, 0.25f},
        {{"--render-scale=1"}, true, 1.0f},
        {{"--render-scale", "0.2"}, false, 0.0f},
        {{"--render-scale", "1.5"}, false, 0.0f},
        {{"--render-scale", "0"}, false, 0.0f},
        {{"--render-scale", "half"}, false, 0.0f},
        {{"--render-scale"}, false, 0.0f},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        CLI::App app("test", "horserace");
        DesktopFlags flags;
        desktop::addDesktopFlags(app, flags);
        std::string help;
        std::string error = cli::parse(app, c.args, help);
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (c.ok) EXPECT_FLOAT_EQ(flags.renderScale, c.scale);
    }
    // The program itself: a bad value is a usage error (exit 2) naming the option.
    int status = 0;
    std::string out =
        test::runCommand(std::string("'") + HR_HORSERACE_EXE + "' --render-scale 3 --at 1", status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find("--render-scale"), std::string::npos) << out;
}

class RenderScale : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = test::desktopUnavailable();
        if (!why.empty()) GTEST_SKIP() << why << ": the render scale test is skipped";
        dir_ = fs::temp_directory_path() / ("hr-render-scale-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The same race frame as the GLES test (level 1's first hurdle) at `scale`.
    test::Picture shot(const std::string& name, const std::string& flags, std::string& out) {
        fs::path png = dir_ / (name + ".png");
        fs::path script = fs::path(HR_SOURCE_DIR) / "tests/desktop/scripts/race.json";
        int status = 0;
        out = test::runDesktop("--screenshot '" + png.string() + "' --at 22.72 --script '" + script.string() +
                                   "' --stats " + flags,
                               status);
        EXPECT_EQ(status, 0) << out;
        return test::loadPicture(png);
    }
    fs::path dir_;
};

// Mean difference per channel (of 255) over a rectangle of two pictures of one size.
double meanDifference(const test::Picture& a, const test::Picture& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
    return sum / (double(x1 - x0) * double(y1 - y0) * 3.0);
}

TEST_F(RenderScale, AHalfScaleSceneFillsTheWindowUnderTheSameHud) {
    std::string fullOut, halfOut, esOut;
    test::Picture full = shot("full", "--render-scale 1", fullOut);
    test::Picture half = shot("half", "--render-scale 0.5", halfOut);
    test::Picture es = shot("half-es", "--render-scale 0.5 --gles", esOut);
    EXPECT_NE(fullOut.find("scene at 1 of the window"), std::string::npos) << fullOut;
    EXPECT_NE(halfOut.find("scene at 0.5 of the window"), std::string::npos) << halfOut;
    ASSERT_FALSE(full.empty());
    for (const test::Picture* p : {&half, &es}) {
        SCOPED_TRACE(p == &half ? "OpenGL 3.3" : "OpenGL ES 3.0");
        ASSERT_FALSE(p->empty());
        ASSERT_EQ(p->width, full.width);
        ASSERT_EQ(p->height, full.height);
        // Every cell of a 4x4 grid holds what the full-resolution frame holds there: a scene drawn
        // into a corner, stretched wrongly or leaving a black band shows as a cell far off.
        const int w = full.width, h = full.height;
        double worst = 0;
        for (int gy = 0; gy < 4; ++gy)
            for (int gx = 0; gx < 4; ++gx)
                worst = std::max(worst, meanDifference(*p, full, gx * w / 4, gy * h / 4, (gx + 1) * w / 4,
                                                       (gy + 1) * h / 4));
        EXPECT_LT(worst, 12.0);
        // The outermost rows and columns too, where a rectangle off by a pixel leaves its gap.
        EXPECT_LT(meanDifference(*p, full, 0, 0, w, 2), 16.0) << "top";
        EXPECT_LT(meanDifference(*p, full, 0, h - 2, w, h), 16.0) << "bottom";
        EXPECT_LT(meanDifference(*p, full, 0, 0, 2, h), 16.0) << "left";
        EXPECT_LT(meanDifference(*p, full, w - 2, 0, w, h), 16.0) << "right";
        // The scene is softer, so the pictures do differ: the scale took effect.
        EXPECT_GT(meanDifference(*p, full, 0, 0, w, h), 0.3);
    }
}

} // namespace
} // namespace hr

#endif
