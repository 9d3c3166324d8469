/*
 * Looks for a display, finds a program beside the running executable, and swaps the current
 * process for it with execv.
 */
#include "session/Launch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace hr {

namespace fs = std::filesystem;

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (display && *display) || (wayland && *wayland);
}

std::string siblingProgram(const std::string& name) {
    std::error_code ec;
    // Linux's link to the running executable, so neither the working directory nor PATH matters.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path p = exe.parent_path() / name;
    return ::access(p.c_str(), X_OK) == 0 ? p.string() : std::string();
}

void execProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // What this process printed so far must not be lost with it.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(program.c_str(), argv.data());
}

} // namespace hr
