// horserace: the desktop game, or one of its headless commands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/RaceCommand.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    hr::ParseResult parsed = hr::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "horserace: %s\n%s", parsed.error.c_str(), hr::usage(parsed.options.command).c_str());
        return 2;
    }
    hr::Options& o = parsed.options;
    if (o.help || o.command == "help") {
        std::printf("%s", hr::usage(o.command == "help" ? "" : o.command).c_str());
        return 0;
    }
    if (o.command == "race") return hr::runRaceCommand(o);
    if (o.command == "components") return hr::runComponentsCommand(o);
    if (o.command == "run") return hr::runAppCommand(o);
    // The desktop game. Without a display there is no window: say so and race headless instead.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        std::printf("no display found: running the headless demo race instead\n");
    else
        std::printf("this build has no desktop front end yet: running the headless demo race instead\n");
    o.command = "race";
    o.autopilot = true;
    return hr::runRaceCommand(o);
}
