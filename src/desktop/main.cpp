// horserace-desktop: the desktop game. `horserace` runs it (from beside itself) when asked for the
// game, a screenshot or a desktop flag; without a display it hands back to the headless demo race.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/DesktopGame.h"
#include "session/Launch.h"
#include "session/OptionFields.h"
#include "session/Options.h"

namespace {

constexpr const char* kAbout =
    "The desktop game: horserace [OPTIONS], or horserace --screenshot FILE.png --at SECONDS [--script "
    "FILE].\n"
    "  keys: Left/Right or A/D turn, Up/W or Shift run, Space jump, Escape pause, F3 stats,\n"
    "  F11 fullscreen (remap in keybindings.json beside the preference store)";

// Status 2 marks a mistake in the options. Failures that come from the machine, such as having no
// display, return 1 instead.
int badArguments(const std::string& error) {
    std::fprintf(stderr, "horserace: %s\n(horserace --help lists the options)\n", error.c_str());
    return 2;
}

// The race the game shows where no window opens: the same options, ridden by the autopilot.
int demoRace(const hr::Options& o) {
    // The parsed options are turned back into a command line for the headless program. Seed and
    // ads are passed every time, the rest only when set.
    std::vector<std::string> args{"race", "--autopilot", "--seed", std::to_string(o.seed), "--ads", o.ads};
    if (o.level) args.insert(args.end(), {"--level", std::to_string(*o.level)});
    // A negative horse means that none was chosen, so horse 0 is a real choice and is passed on.
    if (o.horse >= 0) args.insert(args.end(), {"--horse", std::to_string(o.horse)});
    if (o.prefs) args.insert(args.end(), {"--prefs", *o.prefs});
    if (!o.content.empty()) args.insert(args.end(), {"--content", o.content});
    for (auto& c : o.logCategories)
        args.insert(args.end(), {"--log", c});
    if (o.devKeys) args.push_back("--dev-keys");
    std::string headless = hr::siblingProgram("horserace");
    if (!headless.empty()) hr::execProgram(headless, args);
    std::fprintf(stderr, "horserace: the headless program is missing beside %s\n", "horserace-desktop");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    hr::Options o;
    hr::desktop::DesktopFlags flags;
    CLI::App app(kAbout, "horserace");
    hr::cli::style(app);
    hr::cli::desktopGame(app, o);
    hr::desktop::addDesktopFlags(app, flags);
    // The phone's entry point calls addDesktopFlags too, so the options registered directly here
    // belong to this program alone.
    app.add_option("--anisotropy", flags.anisotropy,
                   "anisotropic filtering 1..16 (default 8, 1 on a software renderer)")
        ->check(CLI::Range(1.0f, 16.0f));
    std::string window;
    app.add_option("--window", window,
                   "first window size WIDTHxHEIGHT, also the screenshot's (default 1280x720)");
    app.add_option("--bench-frames", flags.benchFrames,
                   "benchmark: play --at SECONDS undrawn, then time N drawn frames of 1/60 s and exit")
        ->check(CLI::Range(1, 100000));
    std::string help;
    // The program's own name is skipped. Filled `help` ends the run with status 0 before `error`
    // is looked at.
    std::string error = hr::cli::parse(app, std::vector<std::string>(argv + 1, argv + argc), help);
    if (!help.empty()) {
        std::printf("%s", help.c_str());
        return 0;
    }
    if (error.empty() && !window.empty()) {
        int w = 0, h = 0;
        char end = 0;
        // The trailing %c catches leftovers: "1280x720" converts two items and passes, "1280x720p"
        // converts three and "1280" only one, so both are refused. The lower bound equals the
        // minimum size that Window::create sets.
        if (std::sscanf(window.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w < 240 || h < 240 || w > 8192 ||
            h > 8192)
            error = "--window: expected WIDTHxHEIGHT between 240 and 8192, got '" + window + "'";
        else
            flags.windowSize = {w, h};
    }
    // Each check runs only while `error` is empty, so the first problem found is the one reported.
    if (error.empty()) error = hr::cli::crossCheck(o);
    if (error.empty()) error = hr::cli::checkAgainstContent(o);
    if (!error.empty()) return badArguments(error);
    if (!o.screenshot.empty() && o.at <= 0.0) {
        std::fprintf(stderr, "horserace: --screenshot needs --at SECONDS\n");
        return 2;
    }
    // Options are checked before the display, so a bad option gives the same message on a machine
    // without one. A screenshot cannot be replaced by the demo race and fails; a plain game falls
    // back to it.
    if (!hr::haveDisplay()) {
        if (!o.screenshot.empty()) {
            std::fprintf(stderr, "horserace: --screenshot needs a display (run it under xvfb-run)\n");
            return 1;
        }
        std::printf("no display found: running the headless demo race instead\n");
        return demoRace(o);
    }
    hr::desktop::DesktopResult r = hr::desktop::runDesktopGame(o, flags);
    // A display can be found and still give no window, which is known only after the attempt. The
    // choice between failing and falling back is the same as above.
    if (r.noDisplay) {
        if (!o.screenshot.empty()) {
            std::fprintf(stderr, "horserace: cannot open a window for the screenshot: %s\n",
                         r.message.c_str());
            return 1;
        }
        std::printf("no usable display (%s): running the headless demo race instead\n", r.message.c_str());
        return demoRace(o);
    }
    // A message does not by itself mean failure; the exit code is returned as the game set it.
    if (!r.message.empty()) std::fprintf(stderr, "%s\n", r.message.c_str());
    return r.exitCode;
}
