// horserace: the desktop game, or one of its headless commands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/RaceCommand.h"
#include "app/SoakCommand.h"
#include "platform/TextEscape.h"

#ifdef HR_HAS_DESKTOP
#include "desktop/DesktopGame.h"
#endif

namespace {

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

int demoRace(hr::Options o) {
    o.command = "race";
    o.autopilot = true;
    o.script.clear();
    return hr::runRaceCommand(o);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef HR_HAS_DESKTOP
    // Options only the desktop game knows.
    hr::desktop::DesktopFlags flags;
    bool desktop = args.empty() || args[0].empty() || args[0][0] == '-';
    if (desktop) {
        std::vector<std::string> rest;
        for (auto& a : args) {
            if (a == "--stats") flags.stats = true;
            else if (a == "--fullscreen") flags.fullscreen = true;
            else rest.push_back(a);
        }
        args = rest;
    }
#endif
    hr::ParseResult parsed = hr::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "horserace: %s\n%s", hr::oneLine(parsed.error).c_str(), hr::usage(parsed.options.command).c_str());
        return 2;
    }
    hr::Options& o = parsed.options;
    if (o.help || o.command == "help") {
        std::printf("%s", hr::usage(o.command == "help" ? "" : o.command).c_str());
#ifdef HR_HAS_DESKTOP
        if (o.command.empty() || o.command == "help")
            std::printf("desktop game: horserace [--fullscreen] [--stats] [--script FILE] [--autopilot] [--dev-keys]\n"
                        "              horserace --screenshot FILE.png --at SECONDS [--script FILE] [--stats]\n"
                        "  keys: Left/Right or A/D turn, Up/W or Shift run, Space jump, Escape pause, F3 stats,\n"
                        "  F11 fullscreen (remap in keybindings.json beside the preference store)\n");
#endif
        return 0;
    }
    if (o.command == "race") return hr::runRaceCommand(o);
    if (o.command == "components") return hr::runComponentsCommand(o);
    if (o.command == "run") return hr::runAppCommand(o);
    if (o.command == "churn") return hr::runChurnCommand(o);
    if (o.command == "soak") return hr::runSoakCommand(o);

    // The desktop game. Without a display there is no window: say so and race headless instead.
#ifdef HR_HAS_DESKTOP
    if (!o.screenshot.empty() && o.at <= 0.0) {
        std::fprintf(stderr, "horserace: --screenshot needs --at SECONDS\n");
        return 2;
    }
    if (!haveDisplay()) {
        if (!o.screenshot.empty()) {
            std::fprintf(stderr, "horserace: --screenshot needs a display (run it under xvfb-run)\n");
            return 1;
        }
        std::printf("no display found: running the headless demo race instead\n");
        return demoRace(o);
    }
    hr::desktop::DesktopResult r = hr::desktop::runDesktopGame(o, flags);
    if (r.noDisplay) {
        if (!o.screenshot.empty()) {
            std::fprintf(stderr, "horserace: cannot open a window for the screenshot: %s\n", r.message.c_str());
            return 1;
        }
        std::printf("no usable display (%s): running the headless demo race instead\n", r.message.c_str());
        return demoRace(o);
    }
    if (!r.message.empty()) std::fprintf(stderr, "%s\n", r.message.c_str());
    return r.exitCode;
#else
    if (!o.screenshot.empty()) {
        std::fprintf(stderr, "horserace: this build has no desktop front end (configure with -DHR_DESKTOP=ON)\n");
        return 1;
    }
    if (!haveDisplay())
        std::printf("no display found: running the headless demo race instead\n");
    else
        std::printf("this build has no desktop front end: running the headless demo race instead\n");
    return demoRace(o);
#endif
}
