#pragma once
// Marks on the way from process start to the first presented picture, for --stats: where start-up
// time goes (window, font, textures, first scene) and when the splash reached the screen. Times are
// from the process's start as the kernel records it, so the loader's share is counted too.
#include <string>
#include <vector>

namespace hr::desktop {

class StartupTimeline {
public:
    StartupTimeline();
    // Records `what` as done now.
    void mark(const char* what);
    // "start-up: window 41.2 ms, font 3.1 ms, ... (process start to splash presented 153.0 ms)"
    std::string describe() const;
    // Milliseconds from the process's start to now (the kernel's start time is in clock ticks, so
    // the origin is known to 1/CLK_TCK, 10 ms on Linux; the differences between marks are exact).
    double sinceProcessStart() const;

private:
    struct Mark {
        std::string what;
        double ms; // since the process started
    };
    double originMs_ = 0.0; // steady clock of the process start
    std::vector<Mark> marks_;
};

} // namespace hr::desktop
