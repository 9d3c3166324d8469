#pragma once
// Running the real desktop game under Xvfb from a test, and reading the pictures it writes.
#include <stb_image.h>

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
