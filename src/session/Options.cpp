/*
 * Builds the command-line parser of the headless program from a table of commands and runs it.
 * makeApp() turns each table row into a CLI11 subcommand whose callbacks write into the Options
 * given to it. parseOptions() parses with such a parser, while usage() builds one just to print
 * help from it. The parser keeps references into its Options, so that object must live as long as
 * the parser is used.
 */
#include "session/Options.h"

#include <CLI/CLI.hpp>

#include "session/OptionFields.h"

namespace hr {

namespace {

// One row of the command table. The texts are literals and `declare` is a lambda without captures,
// so plain pointers are enough. An option that `declare` does not add is not taken by the command:
// the word is left over in cli::parse() and reported as unknown.
struct Command {
    const char* name;
    const char* summary; // one line, in the program's list of commands
    const char* about;   // the rest, in the command's own help
    void (*declare)(CLI::App&, Options&);
};

// makeApp() adds the commands in this order. A row is all a command needs to be parsed and to have
// its own help; "help" is the one command added outside the table.
const Command kCommands[] = {
    {"race", "one headless race of the gameplay scene",
     "One race of the gameplay scene, headless, as fast as the CPU allows; prints live progress and the\n"
     "result (with --json, one JSON object). Without --prefs the race uses a fresh in-memory store, so it\n"
     "never touches a player's progress.",
     [](CLI::App& c, Options& o) {
         cli::level(c, o);
         cli::horse(c, o);
         cli::seed(c, o);
         cli::autopilot(c, o);
         cli::autopilotSkill(c, o);
         cli::script(c, o);
         cli::ads(c, o);
         cli::json(c, o);
         cli::prefs(c, o, "the preference store (default: a fresh one in memory)");
         cli::content(c, o);
         cli::log(c, o);
         cli::maxSeconds(c, o);
         cli::devKeys(c, o);
         cli::startClock(c, o);
         cli::record(c, o);
         cli::stats(c, o);
     }},
    {"replay", "plays a recorded race headless and prints its report",
     "Plays a replay file headless and prints the race's report, the same as `race` printed when it was\n"
     "recorded (except the wall-clock figures). A file recorded by another game version or on other\n"
     "content, or a damaged one, is refused with one line (exit 1).",
     [](CLI::App& c, Options& o) {
         cli::replayFile(c, o);
         cli::json(c, o);
         cli::content(c, o);
         cli::log(c, o);
     }},
    {"run", "the whole app headless from the splash, driven by an input script",
     "The whole app headless from the splash, driven by an input script. At the end it prints the active\n"
     "scene, the visible panels and every stored preference.",
     [](CLI::App& c, Options& o) {
         cli::script(c, o);
         cli::until(c, o);
         cli::prefs(c, o, "the preference store (default: the player's)");
         cli::ads(c, o);
         cli::json(c, o);
         cli::autopilot(c, o);
         cli::content(c, o);
         cli::log(c, o);
         cli::seed(c, o);
         cli::devKeys(c, o);
     }},
    {"components", "the component reference for content writers",
     "Every component type content may use, with its fields (type, default) and operations.",
     [](CLI::App& c, Options& o) { cli::json(c, o); }},
    {"churn", "write seeded progress into a store as fast as possible (crash tests)",
     "Writes seeded game progress (race wins, purchases, sliders, unlocks) into the store as fast as it\n"
     "takes it. For crash-safety tests: with --log prefs every change is logged before it is written and\n"
     "again once it is saved.",
     [](CLI::App& c, Options& o) {
         cli::prefs(c, o, "the preference store to write (default: the player's)");
         cli::steps(c, o);
         cli::seed(c, o);
         cli::log(c, o);
     }},
    {"soak", "many races in one session, checking memory and objects stay flat",
     "N races in one process, won, lost and abandoned in turn, left through the race's own buttons and\n"
     "entered again through the level selection. After the warm-up races resident memory must stay\n"
     "within 2 MB, and the objects, routines, scheduled calls and caches alive at each race's start must\n"
     "not grow; exit 1 if not.",
     [](CLI::App& c, Options& o) {
         cli::races(c, o);
         cli::warmup(c, o);
         cli::seed(c, o);
         cli::json(c, o);
         cli::ads(c, o);
         cli::content(c, o);
     }},
    {"levels", "the difficulty curve over every level",
     "Races four riders over every level, in parallel processes, and prints the difficulty curve: the\n"
     "autopilot on the starter and on the best horse, a sloppy autopilot and Run held alone (--table,\n"
     "--json for one JSON array). --reference FILE writes the starter horse's finish times, from which\n"
     "the level tool computes the medal times.",
     [](CLI::App& c, Options& o) {
         cli::table(c, o);
         cli::json(c, o);
         cli::reference(c, o);
         cli::seed(c, o);
         cli::content(c, o);
     }},
};

constexpr const char* kProgramAbout =
    "The horse-racing game. Without a command: the desktop game (without a display, a headless demo\n"
    "race).";

// The program with every command declared, writing into `o`.
std::unique_ptr<CLI::App> makeApp(Options& o) {
    auto app = std::make_unique<CLI::App>(kProgramAbout, "horserace");
    cli::style(*app);
    // No command at all is accepted and leaves Options::command empty; more than one is not.
    app->require_subcommand(0, 1);
    for (const Command& command : kCommands) {
        CLI::App* c = app->add_subcommand(command.name, command.summary);
        cli::style(*c);
        // style() has to run first: the footer it set is read back here, so the description stands
        // above the exit codes.
        c->footer(std::string(command.about) + "\n\n" + c->get_footer());
        // The name pointer is copied into the callback, while `o` is captured by reference.
        c->callback([&o, name = command.name] { o.command = name; });
        command.declare(*c, o);
    }
    CLI::App* help = app->add_subcommand("help", "this help");
    help->callback([&o] { o.command = "help"; });
    return app;
}

} // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    // The parser writes straight into the result, which outlives it.
    auto app = makeApp(r.options);
    r.error = cli::parse(*app, args, r.help);
    // Runs only when there is something to run: an earlier error keeps its own message, and --help
    // wins over options that exclude each other.
    if (r.error.empty() && r.help.empty()) r.error = cli::crossCheck(r.options);
    // The help command fills the same field as --help, so the caller has a single case to handle.
    if (r.options.command == "help" && r.error.empty()) r.help = usage("");
    return r;
}

// Nothing is parsed here; the local Options only gives the callbacks something to refer to. A name
// that matches no command, the empty one included, gets the program's help.
std::string usage(const std::string& command) {
    Options o;
    auto app = makeApp(o);
    // Passing the program's name puts it before the command's, so the usage line for race starts
    // with "horserace race".
    for (CLI::App* c : app->get_subcommands({}))
        if (c->get_name() == command) return c->help(app->get_name());
    return app->help();
}

} // namespace hr
