// The desktop game end to end under Xvfb with Mesa's software OpenGL: from the splash through the
// menus into a race, a screenshot at each screen a player meets. Each picture must be the window's
// size, come from the scene the script leads to, and show a real picture (many colours, no single
// colour covering the frame). Skipped, with a message, where xvfb-run or the desktop build is missing.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/DesktopRun.h"

namespace {

namespace fs = std::filesystem;

struct Shot {
    std::string name;
    std::string script; // under tests/desktop/scripts/
    double at = 0;
    std::string scene;
    size_t minColours = 0;
    int width = 1280, height = 720; // the window's shape
};

fs::path scriptsDir() {
    return fs::path(HR_TEST_FIXTURES).parent_path() / "desktop" / "scripts";
}

// The screens, shared with tests/desktop/screenshots.sh, which refreshes docs/screenshots/.
std::vector<Shot> loadShots() {
    std::vector<Shot> shots;
    std::ifstream in(scriptsDir() / "screens.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        Shot s;
        if (!(ss >> s.name >> s.script >> s.at >> s.scene >> s.minColours)) continue;
        std::string size;
        if (ss >> size && std::sscanf(size.c_str(), "%dx%d", &s.width, &s.height) != 2) continue;
        shots.push_back(s);
    }
    return shots;
}

// Test names and failure messages show the screen, not the bytes of the case.
void PrintTo(const Shot& s, std::ostream* os) {
    *os << s.name;
}

class DesktopSmoke : public ::testing::TestWithParam<Shot> {
protected:
    void SetUp() override {
        if (!hr::test::onPath("xvfb-run"))
            GTEST_SKIP() << "xvfb-run is missing (package xvfb): the desktop smoke test is skipped";
        int status = 0;
        std::string help = hr::test::runCommand(std::string("'") + HR_HORSERACE_EXE + "' --help", status);
        if (help.find("--screenshot") == std::string::npos)
            GTEST_SKIP() << "this build has no desktop front end (HR_DESKTOP is off)";
    }
};

TEST_P(DesktopSmoke, ScreenshotShowsTheScreen) {
    const Shot& s = GetParam();
    fs::path dir = fs::temp_directory_path() / ("hr-desktop-smoke-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path png = dir / (s.name + ".png");
    fs::path script = scriptsDir() / s.script;
    char at[32];
    std::snprintf(at, sizeof at, "%.2f", s.at);
    std::string window = std::to_string(s.width) + "x" + std::to_string(s.height);
    std::string cmd = "xvfb-run -a -s '-screen 0 1920x1200x24' '" + std::string(HR_HORSERACE_EXE) +
                      "' --screenshot '" + png.string() + "' --at " + at + " --script '" + script.string() +
                      "' --window " + window;
    int status = 0;
    std::string out = hr::test::runCommand(cmd, status);
    ASSERT_EQ(status, 0) << cmd << "\n" << out;
    EXPECT_NE(out.find("(scene " + s.scene + ")"), std::string::npos) << out;

    int w = 0, h = 0, n = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> px(stbi_load(png.string().c_str(), &w, &h, &n, 4),
                                                       stbi_image_free);
    ASSERT_TRUE(px) << "no readable PNG at " << png;
    EXPECT_EQ(w, s.width);
    EXPECT_EQ(h, s.height);
    std::unordered_map<uint32_t, size_t> counts;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = px.get() + size_t(i) * 4;
        ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
    }
    size_t most = 0;
    for (auto& [c, k] : counts)
        most = std::max(most, k);
    EXPECT_GE(counts.size(), s.minColours) << "too few colours: a blank or broken frame";
    EXPECT_LT(double(most), 0.9 * w * h) << "one colour covers the frame";
    fs::remove_all(dir);
}

// Without its table the parameterised test would quietly run nothing.
TEST(DesktopSmokeTable, IsReadable) {
    EXPECT_FALSE(loadShots().empty()) << scriptsDir() / "screens.txt";
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopSmoke, ::testing::ValuesIn(loadShots()),
                         [](const ::testing::TestParamInfo<Shot>& i) { return i.param.name; });

} // namespace
