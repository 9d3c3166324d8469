#pragma once
// The command-line options both programs offer, each declared once on a CLI11 command, so every
// command takes exactly the options it lists and its --help is generated from them. A bad value
// gives one line naming the option (the program exits with 2).
#include <string>
#include <vector>

#include "session/Options.h"

namespace CLI {
class App;
}
namespace hr {
class Resources;
}

namespace hr::cli {

void level(CLI::App& c, Options& o);
void horse(CLI::App& c, Options& o);
void seed(CLI::App& c, Options& o);
void autopilot(CLI::App& c, Options& o);
void script(CLI::App& c, Options& o);
void ads(CLI::App& c, Options& o);
void json(CLI::App& c, Options& o);
void prefs(CLI::App& c, Options& o, const char* what);
void content(CLI::App& c, Options& o);
void log(CLI::App& c, Options& o);
void devKeys(CLI::App& c, Options& o);
void maxSeconds(CLI::App& c, Options& o);
void until(CLI::App& c, Options& o);
void at(CLI::App& c, Options& o);
void screenshot(CLI::App& c, Options& o);
void steps(CLI::App& c, Options& o);
void races(CLI::App& c, Options& o);
void warmup(CLI::App& c, Options& o);
void startClock(CLI::App& c, Options& o);
void record(CLI::App& c, Options& o);
void stats(CLI::App& c, Options& o);
void replayFile(CLI::App& c, Options& o);
void autopilotSkill(CLI::App& c, Options& o);
void table(CLI::App& c, Options& o);
void reference(CLI::App& c, Options& o);

// What the desktop game takes besides its own flags: a race to go straight to, the services of
// the run, a script or the autopilot, and the screenshot mode.
void desktopGame(CLI::App& c, Options& o);

// Words in lower case and the exit codes under every help text.
void style(CLI::App& c);

// Parses `args` with `app`; on --help fills `help` with the help of the command asked about.
// Returns the one-line error ("" when the arguments are good).
std::string parse(CLI::App& app, const std::vector<std::string>& args, std::string& help);

// Checks between options: "" when they go together.
std::string crossCheck(const Options& o);

// --level and --horse must name a level and a horse the content has. "" when they do (or when
// the content cannot be read: the run itself then reports that).
std::string checkAgainstContent(const Options& o);
// The same, reading the content through `content` (rooted at the content folder of the options,
// with the baked pack in use), which keeps what it read for the run to take over.
std::string checkAgainstContent(const Options& o, Resources& content);

} // namespace hr::cli
