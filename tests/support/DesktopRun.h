#pragma once
// Running the real desktop game under Xvfb from a test, and reading the pictures it writes.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hr::test {

inline bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program)) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The command's output (stdout and stderr) and its exit status.
inline std::string runCommand(const std::string& cmd, int& status) {
    std::string out;
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    if (!f) {
        status = -1;
        return out;
    }
    char buf[512];
    while (fgets(buf, sizeof buf, f))
        out += buf;
    status = pclose(f);
    return out;
}

// Runs the current test again in a child of this test program under xvfb-run (a 1920 x 1200
// screen, so no window is fitted down), with `childFlag` set so the child runs the body, and
// makes the child's result this test's. A test never opens a window on the developer's display.
inline void runThisTestUnderXvfb(const char* childFlag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find this test program to run it under xvfb-run";
        return;
    }
    self[n] = 0;
    int status = 0;
    std::string out = runCommand(
        std::string(childFlag) + "=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 1920x1200x24' '" + self +
            "' --gtest_filter='" + info->test_suite_name() + "." + info->name() + "'",
        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// Why the desktop game cannot be run here, or empty when it can.
inline std::string desktopUnavailable() {
    if (!onPath("xvfb-run")) return "xvfb-run is missing (package xvfb)";
    int status = 0;
    std::string help = runCommand(std::string("'") + HR_HORSERACE_EXE + "' --help", status);
    if (help.find("--screenshot") == std::string::npos)
        return "this build has no desktop front end (HR_DESKTOP is off)";
    return {};
}

// `horserace ARGS` under a fresh Xvfb screen of 1280 x 720.
inline std::string runDesktop(const std::string& args, int& status, const std::string& env = "") {
    return runCommand(env + " xvfb-run -a -s '-screen 0 1280x720x24' '" + std::string(HR_HORSERACE_EXE) +
                          "' " + args,
                      status);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool empty() const { return rgba.empty(); }
    const unsigned char* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

inline Picture loadPicture(const std::filesystem::path& png) {
    Picture p;
    int n = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> px(
        stbi_load(png.string().c_str(), &p.width, &p.height, &n, 4), stbi_image_free);
    if (px) p.rgba.assign(px.get(), px.get() + size_t(p.width) * size_t(p.height) * 4);
    return p;
}

} // namespace hr::test
