#pragma once
// Runs the real game binary (HR_HORSERACE_EXE) as a shell command line, so a test may redirect its
// streams; returns the exit status (-1 when it did not exit normally) and its stdout in `out`.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace hr::test {

inline int runGame(const std::string& args, std::string& out) {
    out.clear();
    FILE* p = popen((std::string(HR_HORSERACE_EXE) + " " + args).c_str(), "r");
    if (!p) return -1;
    std::array<char, 65536> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace hr::test
