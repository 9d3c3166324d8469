// horserace: the headless commands. The desktop game is a program of its own
// (horserace-desktop, beside this one), so these commands never load a window or GL library.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/RaceCommand.h"
#include "app/SoakCommand.h"
#include "platform/Resources.h"
#include "platform/TextEscape.h"
#include "session/GameSession.h"
#include "session/Launch.h"
#include "session/OptionFields.h"
#include "session/Options.h"

namespace {

constexpr const char* kDesktopProgram = "horserace-desktop";

int badArguments(const std::string& error, const std::string& command) {
    std::fprintf(stderr, "horserace: %s\n(horserace%s%s --help lists the options)\n",
                 hr::oneLine(error).c_str(), command.empty() ? "" : " ", command.c_str());
    return 2;
}

int demoRace(hr::Options o) {
    o.command = "race";
    o.autopilot = true;
    o.script.clear();
    o.exitWithoutTeardown = true;
    return hr::runRaceCommand(o);
}

// No command: the desktop game; in a build without one, the headless demo race.
int desktopGame(const std::vector<std::string>& args) {
    std::string desktop = hr::siblingProgram(kDesktopProgram);
    if (!desktop.empty()) {
        hr::execProgram(desktop, args);
        std::fprintf(stderr, "horserace: cannot start %s\n", desktop.c_str());
        return 1;
    }
    hr::Options o;
    CLI::App app("The desktop game (not in this build).", "horserace");
    hr::cli::style(app);
    hr::cli::desktopGame(app, o);
    std::string help;
    std::string error = hr::cli::parse(app, args, help);
    if (error.empty()) error = hr::cli::crossCheck(o);
    if (error.empty()) error = hr::cli::checkAgainstContent(o);
    if (!error.empty()) return badArguments(error, "");
    if (!o.screenshot.empty()) {
        std::fprintf(stderr,
                     "horserace: this build has no desktop front end (configure with -DHR_DESKTOP=ON)\n");
        return 1;
    }
    if (!hr::haveDisplay())
        std::printf("no display found: running the headless demo race instead\n");
    else
        std::printf("this build has no desktop front end: running the headless demo race instead\n");
    return demoRace(o);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool help = !args.empty() && (args[0] == "--help" || args[0] == "-h");
    bool desktop = args.empty() || args[0].empty() || args[0][0] == '-';
    if (desktop && !help) return desktopGame(args);

    hr::ParseResult parsed = hr::parseOptions(args);
    hr::Options& o = parsed.options;
    if (!parsed.error.empty())
        return badArguments(parsed.error, hr::usage(args[0]) != hr::usage("") ? args[0] : std::string());
    if (!parsed.help.empty()) {
        std::printf("%s", parsed.help.c_str());
        std::string desktopProgram = hr::siblingProgram(kDesktopProgram);
        if (!desktopProgram.empty() && (help || args[0] == "help")) {
            std::printf("\n");
            hr::execProgram(desktopProgram, {"--help"});
        }
        return 0;
    }
    // What the checks read (the gameplay scene, for --level) is kept for the race to take over
    // rather than decoded a second time.
    std::optional<hr::Resources> checked;
    if (o.level) {
        checked.emplace(hr::GameSession::findContentRoot(o.content));
        hr::GameSession::useBakedContent(*checked, nullptr);
    }
    const std::string error =
        checked ? hr::cli::checkAgainstContent(o, *checked) : hr::cli::checkAgainstContent(o);
    if (!error.empty()) return badArguments(error, o.command);
    // This process ends with the command: what the engine holds goes with it (see GameSession).
    o.exitWithoutTeardown = true;
    if (o.command == "race") return hr::runRaceCommand(o, checked ? &*checked : nullptr);
    if (o.command == "components") return hr::runComponentsCommand(o);
    if (o.command == "run") return hr::runAppCommand(o);
    if (o.command == "replay") return hr::runReplayCommand(o);
    if (o.command == "churn") return hr::runChurnCommand(o);
    if (o.command == "soak") return hr::runSoakCommand(o);
    if (o.command == "levels") return hr::runLevelsCommand(o);
    return badArguments("no command", "");
}
