// The OpenGL ES 3.0 path draws what the OpenGL 3.3 path draws: the same frame of a race through
// both differs by no more than rounding, and a machine without a desktop context gets the ES one by
// itself. Runs the real game under Xvfb with Mesa (which offers both kinds of context).
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include "support/DesktopRun.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

class GlesPath : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = test::desktopUnavailable();
        if (!why.empty()) GTEST_SKIP() << why << ": the GLES path test is skipped";
        dir_ = fs::temp_directory_path() / ("hr-gles-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A race screenshot mid-race (level 1's first hurdle), with the context line of --stats.
    test::Picture shot(const std::string& name, const std::string& flags, const std::string& env,
                       std::string& out) {
        fs::path png = dir_ / (name + ".png");
        fs::path script = fs::path(HR_SOURCE_DIR) / "tests/desktop/scripts/race.json";
        int status = 0;
        out = test::runDesktop("--screenshot '" + png.string() + "' --at 22.72 --script '" + script.string() +
                                   "' --stats " + flags,
                               status, env);
        EXPECT_EQ(status, 0) << out;
        return test::loadPicture(png);
    }
    fs::path dir_;
};

TEST_F(GlesPath, TheSameRaceFrameMatchesTheDesktopPathWithinRounding) {
    std::string gl, es;
    test::Picture a = shot("gl33", "", "", gl);
    test::Picture b = shot("gles3", "--gles", "", es);
    EXPECT_NE(gl.find("Core Profile"), std::string::npos) << gl;
    EXPECT_NE(es.find("context OpenGL ES"), std::string::npos) << es;
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // The batching is the same: the stats lines (draw calls, triangles, batches, instances) agree.
    auto statsLine = [](const std::string& s) { return s.substr(s.find("stats at the screenshot"), 160); };
    EXPECT_EQ(statsLine(gl).substr(0, statsLine(gl).find('\n')),
              statsLine(es).substr(0, statsLine(es).find('\n')));

    double sum = 0;
    size_t off = 0;
    int worst = 0;
    const size_t pixels = size_t(a.width) * size_t(a.height);
    for (size_t i = 0; i < pixels * 4; i += 4) {
        int pixelWorst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
            sum += d;
            pixelWorst = std::max(pixelWorst, d);
        }
        worst = std::max(worst, pixelWorst);
        if (pixelWorst > 8) ++off;
    }
    const double mean = sum / double(pixels * 3);
    EXPECT_LT(mean, 0.5) << "mean difference per channel (of 255)";
    EXPECT_LT(double(off), 0.001 * double(pixels))
        << off << " pixels differ by more than 8 (worst " << worst << ")";
}

TEST_F(GlesPath, WithoutADesktopContextTheGameDrawsWithGles) {
    // Mesa told to offer OpenGL 3.2 at most: a 3.3 core context cannot be had.
    std::string out;
    test::Picture p = shot("fallback", "", "MESA_GL_VERSION_OVERRIDE=3.2", out);
    EXPECT_NE(out.find("no OpenGL 3.3 core context"), std::string::npos) << out;
    EXPECT_NE(out.find("context OpenGL ES"), std::string::npos) << out;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.width, 1280);
}

} // namespace
} // namespace hr
