// horserace: the headless commands. The desktop game is a program of its own
// (horserace-desktop, beside this one), so these commands never load a window or GL library.
#include <cstdio>
#include <string>
#include <vector>

#include "app/RaceCommand.h"
#include "app/SoakCommand.h"
#include "session/Launch.h"
#include "session/Options.h"

namespace {

constexpr const char* kDesktopProgram = "horserace-desktop";

int demoRace(hr::Options o) {
    o.command = "race";
    o.autopilot = true;
    o.script.clear();
    return hr::runRaceCommand(o);
}

// No command: the desktop game, or the headless demo race where there is none.
int desktopGame(const std::vector<std::string>& args) {
    std::string desktop = hr::siblingProgram(kDesktopProgram);
    if (!desktop.empty()) {
        hr::execProgram(desktop, args);
        std::fprintf(stderr, "horserace: cannot start %s\n", desktop.c_str());
        return 1;
    }
    hr::ParseResult parsed = hr::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "horserace: %s\n%s", parsed.error.c_str(), hr::usage("").c_str());
        return 2;
    }
    if (!parsed.options.screenshot.empty()) {
        std::fprintf(stderr, "horserace: this build has no desktop front end (configure with -DHR_DESKTOP=ON)\n");
        return 1;
    }
    if (!hr::haveDisplay())
        std::printf("no display found: running the headless demo race instead\n");
    else
        std::printf("this build has no desktop front end: running the headless demo race instead\n");
    return demoRace(parsed.options);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool desktop = args.empty() || args[0].empty() || args[0][0] == '-';
    bool help = !args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help");
    if (desktop && !help) return desktopGame(args);

    hr::ParseResult parsed = hr::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "horserace: %s\n%s", parsed.error.c_str(), hr::usage(parsed.options.command).c_str());
        return 2;
    }
    hr::Options& o = parsed.options;
    if (o.help || o.command == "help") {
        std::printf("%s", hr::usage(o.command == "help" ? "" : o.command).c_str());
        std::string desktopProgram = hr::siblingProgram(kDesktopProgram);
        if (!desktopProgram.empty() && (o.command.empty() || o.command == "help"))
            hr::execProgram(desktopProgram, {"--help"});
        return 0;
    }
    if (o.command == "race") return hr::runRaceCommand(o);
    if (o.command == "components") return hr::runComponentsCommand(o);
    if (o.command == "run") return hr::runAppCommand(o);
    if (o.command == "churn") return hr::runChurnCommand(o);
    if (o.command == "soak") return hr::runSoakCommand(o);
    return 2;
}
