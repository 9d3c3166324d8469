#include "desktop/StartupTimeline.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace hr::desktop {

namespace {

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's age in ms from /proc/self/stat (field 22, clock ticks after boot) and the boot
// clock; -1 where it cannot be read.
double processAgeMs() {
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line)) return -1.0;
    // The command name (field 2) is in parentheses and may hold spaces: count from its end.
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int f = 3; f < 22 && rest >> field; ++f) {
    }
    unsigned long long ticks = 0;
    if (!(rest >> ticks)) return -1.0;
    timespec boot{};
    if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1.0;
    double nowMs = double(boot.tv_sec) * 1000.0 + double(boot.tv_nsec) / 1e6;
    return nowMs - double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

StartupTimeline::StartupTimeline() {
    double age = processAgeMs();
    originMs_ = steadyMs() - (age >= 0.0 ? age : 0.0);
}

void StartupTimeline::mark(const char* what) {
    marks_.push_back({what, sinceProcessStart()});
}

double StartupTimeline::sinceProcessStart() const {
    return steadyMs() - originMs_;
}

std::string StartupTimeline::describe() const {
    std::string out = "start-up:";
    double last = 0.0;
    char buf[96];
    for (const Mark& m : marks_) {
        std::snprintf(buf, sizeof buf, " %s %.1f ms,", m.what.c_str(), m.ms - last);
        out += buf;
        last = m.ms;
    }
    if (!marks_.empty()) out.pop_back();
    std::snprintf(buf, sizeof buf, " (process start to %s %.1f ms)",
                  marks_.empty() ? "now" : marks_.back().what.c_str(),
                  marks_.empty() ? sinceProcessStart() : marks_.back().ms);
    return out + buf;
}

} // namespace hr::desktop
