/*
 * Declares command-line options on CLI11 commands and turns a list of words into filled Options or
 * a one-line error. Each declaring function hangs a callback or a flag on the command that writes
 * into the Options passed by reference, so that object must outlive the parsing. Value checks
 * throw from those callbacks; parse() catches the throw and hands back its text. crossCheck() and
 * checkAgainstContent() are separate steps for the caller to run on parsed options, since parse()
 * calls neither.
 */
#include "session/OptionFields.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/LoadError.h"
#include "session/GameSession.h"

namespace hr::cli {

namespace {

namespace fs = std::filesystem;

// ValidationError derives from CLI11's ParseError, so parse() catches it and returns this message
// as its error.
[[noreturn]] void bad(const std::string& message) {
    throw CLI::ValidationError(message, CLI::ExitCodes::ValidationError);
}

// An option that takes one value: the next word, whatever it looks like (a store path may start
// with a dash), so parse() glues the two together before CLI11 sees them.
CLI::Option* valued(CLI::App& c, const std::string& name, const std::string& what,
                    std::function<void(const std::string&)> store) {
    // When an option is given twice the last one counts: --seed 1 --seed 2 stores 2. expected(1)
    // is also what parse() looks for when it decides whether to glue the next word on.
    return c
        .add_option_function<std::string>(
            name,
            [name, store = std::move(store)](const std::string& v) {
                if (v.empty()) bad(name + " needs a value");
                store(v);
            },
            what)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Accepts a value only if from_chars reads the text to its end and the number lies in lo..hi, both
// included. "12x" stops at the x; an empty text or a number too big for long long sets ec; each is
// refused. The bounds are what keep the callers' casts to smaller types lossless, so a new caller
// needs an upper limit that fits its field.
long long wholeNumber(const std::string& name, const std::string& v, long long lo, long long hi) {
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi)
        bad(name + " takes a whole number, not '" + v + "'");
    return n;
}

double seconds(const std::string& name, const std::string& v) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    // The range is tested negated so that NaN, which strtod reads, fails it too; the upper limit
    // keeps infinity out. "1e3" passes as 1000, while "5s" leaves the s unread and is refused.
    if (v.empty() || end != v.c_str() + v.size() || !(d >= 0 && d <= 1e7))
        bad(name + " takes a number of seconds, not '" + v + "'");
    return d;
}

} // namespace

void level(CLI::App& c, Options& o) {
    valued(c, "--level", "level to race, 0-based (default: the first)", [&o](const std::string& v) {
        // Level 0 is a real choice, so the optional is what tells checkAgainstContent() whether a
        // level was asked for.
        o.level = int(wholeNumber("--level", v, 0, 1000));
    })->type_name("N");
}

void horse(CLI::App& c, Options& o) {
    valued(c, "--horse", "horse to ride (default: the stored selection)", [&o](const std::string& v) {
        // The field's -1 means that no horse was given; the lower bound 0 keeps the command line
        // from producing that value.
        o.horse = int(wholeNumber("--horse", v, 0, 1000));
    })->type_name("H");
}

void seed(CLI::App& c, Options& o) {
    valued(c, "--seed", "seed of the game's random numbers (default 1)", [&o](const std::string& v) {
        // Read as a signed long long, so seeds stop at its maximum; the lower bound 0 keeps the
        // cast to unsigned from wrapping.
        o.seed = uint64_t(wholeNumber("--seed", v, 0, std::numeric_limits<long long>::max()));
    })->type_name("S");
}

void autopilot(CLI::App& c, Options& o) {
    c.add_flag("--autopilot", o.autopilot,
               "ride like a player: hold Run, steer along the track, jump hurdles");
}

void autopilotSkill(CLI::App& c, Options& o) {
    valued(c, "--autopilot-skill",
           "the autopilot at this skill, 0..1: lower steers late, misses jumps, lets Run go",
           [&o](const std::string& v) {
               char* end = nullptr;
               double d = std::strtod(v.c_str(), &end);
               if (end != v.c_str() + v.size() || !(d >= 0.0 && d <= 1.0))
                   bad("--autopilot-skill takes a number from 0 to 1, not '" + v + "'");
               // Giving a skill is itself a request for the autopilot: --autopilot-skill 0.4 alone
               // switches it on, and crossCheck() then refuses a --script beside it.
               o.autopilot = true;
               o.autopilotSkill = d;
           })
        ->type_name("S");
}

void table(CLI::App& c, Options& o) {
    c.add_flag("--table", o.table, "race four riders over every level and print the difficulty curve");
}

void reference(CLI::App& c, Options& o) {
    valued(c, "--reference", "write the starter horse's finish times (the medal base) to this file",
           [&o](const std::string& v) { o.reference = v; })
        ->type_name("FILE");
}

void script(CLI::App& c, Options& o) {
    valued(c, "--script", "input script to play (JSON list of timed actions)", [&o](const std::string& v) {
        o.script = v;
    })->type_name("FILE");
}

void ads(CLI::App& c, Options& o) {
    valued(c, "--ads", "how rewarded videos end (default complete)", [&o](const std::string& v) {
        // The comparison is exact, letter case included: "Skip" is refused.
        if (v != "complete" && v != "skip" && v != "fail" && v != "absent")
            bad("--ads takes complete, skip, fail or absent, not '" + v + "'");
        o.ads = v;
    })->type_name("complete|skip|fail|absent");
}

void stats(CLI::App& c, Options& o) {
    c.add_flag("--stats", o.stats,
               "print when the first frame is done: CPU time and the monotonic clock (for start-up timing)");
}

void record(CLI::App& c, Options& o) {
    valued(c, "--record", "save a replay of the race in this file", [&o](const std::string& v) {
        o.record = v;
    })->type_name("FILE");
}

void replayFile(CLI::App& c, Options& o) {
    // A name without dashes makes this a positional argument. required() makes CLI11 throw when it
    // is missing, which parse() returns as its error.
    c.add_option_function<std::string>(
         "FILE", [&o](const std::string& v) { o.replayFile = v; }, "the replay file to play")
        ->required();
}

void json(CLI::App& c, Options& o) {
    c.add_flag("--json", o.json, "print the result as one JSON object");
}

void prefs(CLI::App& c, Options& o, const char* what) {
    valued(c, "--prefs", what, [&o](const std::string& v) { o.prefs = v; })->type_name("PATH");
}

void content(CLI::App& c, Options& o) {
    valued(c, "--content", "content folder (default: the one beside the program)",
           [&o](const std::string& v) { o.content = v; })
        ->type_name("DIR");
}

void log(CLI::App& c, Options& o) {
    // Does not go through valued() because the category may be left out. With a minimum of zero
    // values, parse() leaves the words as they are and CLI11 decides whether the next one belongs
    // here. Uses add up: --log prefs --log audio stores both, and an empty value is stored as
    // "debug".
    c.add_option_function<std::vector<std::string>>(
         "--log",
         [&o](const std::vector<std::string>& values) {
             for (auto& v : values)
                 o.logCategories.push_back(v.empty() ? "debug" : v);
         },
         "print the debug log, or one category of it (audio, content, prefs, ...)")
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("[CATEGORY]");
}

void devKeys(CLI::App& c, Options& o) {
    c.add_flag("--dev-keys", o.devKeys, "developer keys on");
}

void maxSeconds(CLI::App& c, Options& o) {
    valued(c, "--max-seconds", "frame limit in simulated seconds (default 900)", [&o](const std::string& v) {
        o.maxSeconds = seconds("--max-seconds", v);
    })->type_name("S");
}

void until(CLI::App& c, Options& o) {
    valued(c, "--until", "stop after this much simulated real time", [&o](const std::string& v) {
        o.until = seconds("--until", v);
    })->type_name("SECONDS");
}

void at(CLI::App& c, Options& o) {
    valued(c, "--at", "moment of the screenshot, seconds from the start", [&o](const std::string& v) {
        o.at = seconds("--at", v);
    })->type_name("SECONDS");
}

void screenshot(CLI::App& c, Options& o) {
    valued(c, "--screenshot", "render off screen and save one frame as a PNG (needs --at)",
           [&o](const std::string& v) { o.screenshot = v; })
        ->type_name("FILE.png");
}

void steps(CLI::App& c, Options& o) {
    valued(c, "--steps", "progress steps to write (default 1000, 0: until stopped)",
           [&o](const std::string& v) { o.steps = long(wholeNumber("--steps", v, 0, 1000000000)); })
        ->type_name("N");
}

void races(CLI::App& c, Options& o) {
    valued(c, "--races", "races in the session (default 1000)", [&o](const std::string& v) {
        o.races = int(wholeNumber("--races", v, 1, 1000000));
    })->type_name("N");
}

void warmup(CLI::App& c, Options& o) {
    valued(c, "--warmup", "races before memory and counts must hold still (default 100)",
           [&o](const std::string& v) { o.warmup = int(wholeNumber("--warmup", v, 0, 1000000)); })
        ->type_name("W");
}

void startClock(CLI::App& c, Options& o) {
    // A test hook, not for players: left out of the help.
    c.add_flag("--start-clock", o.startClock)->group("");
}

// --autopilot and --script are both declared here, and CLI11 accepts them together; only
// crossCheck() refuses the pair.
void desktopGame(CLI::App& c, Options& o) {
    level(c, o);
    horse(c, o);
    seed(c, o);
    autopilot(c, o);
    script(c, o);
    ads(c, o);
    prefs(c, o, "the preference store (default: the player's)");
    content(c, o);
    log(c, o);
    devKeys(c, o);
    screenshot(c, o);
    at(c, o);
}

std::string crossCheck(const Options& o) {
    if (o.autopilot && !o.script.empty()) return "--autopilot and --script exclude each other";
    return "";
}

void style(CLI::App& c) {
    c.get_formatter()->label("Usage", "usage");
    c.get_formatter()->label("SUBCOMMAND", "COMMAND");
    c.get_formatter()->label("SUBCOMMANDS", "COMMANDS");
    c.get_formatter()->label("Subcommands", "Commands");
    c.get_formatter()->column_width(34);
    // makeApp() reads this footer back and puts the command's description in front of it.
    c.footer("exit codes: 0 done, 1 the run failed (bad content, bad script), 2 bad arguments");
    // Words no option takes are reported by parse() as one line of ours.
    c.allow_extras();
}

// Works in three stages: rewrite the words so that a value cannot be taken for an option, let
// CLI11 parse them and run the callbacks, then turn leftover words into an error. Callbacks may
// have stored some values before another one throws, so after an error the Options can be partly
// filled.
std::string parse(CLI::App& app, const std::vector<std::string>& args, std::string& help) {
    CLI::App* command = &app;
    // Only the first word can name the command. The empty filter asks for every declared
    // subcommand, since none has been parsed yet.
    if (!args.empty())
        for (CLI::App* c : app.get_subcommands({}))
            if (c->get_name() == args[0]) command = c;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const CLI::Option* opt = command->get_option_no_throw(args[i]);
        // Glues only where at least one value is required: --prefs followed by -x becomes
        // --prefs=-x, which CLI11 cannot read as two options. Flags, --log and words already
        // written like --seed=7 go through unchanged.
        if (!opt || opt->get_expected_min() != 1) {
            words.push_back(args[i]);
        } else if (i + 1 == args.size()) {
            return args[i] + " needs a value";
        } else {
            // The next word is taken even if it is an option itself: --level --json becomes
            // --level=--json, which wholeNumber() then refuses.
            words.push_back(args[i] + "=" + args[i + 1]);
            ++i;
        }
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is a ParseError too, so it has to be caught first, or --help would come back
        // as an error.
        help = app.help(); // the help of the command asked about, named in full
        return "";
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    // The argument true collects what the subcommands left over as well. Only the first leftover
    // word is reported.
    std::vector<std::string> extras = app.remaining(true);
    if (!extras.empty()) {
        const std::string& word = extras.front();
        if (!word.empty() && word[0] == '-') return "unknown option '" + word + "'";
        // Called without a filter, get_subcommands() lists the commands that were parsed, so an
        // empty list means the stray word stood where a command belongs.
        if (app.get_subcommands().empty()) return "unknown command '" + word + "'";
        return "unexpected argument '" + word + "'";
    }
    return "";
}

std::string checkAgainstContent(const Options& o) {
    // Returns before the content folder is even looked for when there is nothing to check.
    if (!o.level && o.horse < 0) return "";
    // Read as the game reads it (the baked tree when it matches): a bad file is the load's to report.
    Resources content(GameSession::findContentRoot(o.content));
    // Only the level check reads a file through `content`; the horse check just looks for a path
    // under the root.
    if (o.level) GameSession::useBakedContent(content, nullptr);
    return checkAgainstContent(o, content);
}

std::string checkAgainstContent(const Options& o, Resources& content) {
    if (!o.level && o.horse < 0) return "";
    const fs::path& root = content.root();
    if (o.level) {
        std::shared_ptr<const nlohmann::json> file;
        try {
            file = content.loadJson("scenes/GamePlay.json");
        } catch (const LoadError&) {
            // An unreadable scene ends the whole check, the horse included.
            return "";
        }
        const nlohmann::json& scene = *file;
        if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) return "";
        size_t levels = 0;
        // Tells a scene without a level list, which lets every level pass, from one with a count
        // to compare against.
        bool found = false;
        // Looked up in place: each object's components copied out cost more than reading the file.
        for (const auto& obj : scene["objects"]) {
            auto components = obj.is_object() ? obj.find("components") : obj.end();
            if (components == obj.end() || !components->is_array()) continue;
            for (const auto& comp : *components) {
                if (!comp.is_object()) continue;
                auto type = comp.find("type"), names = comp.find("levels_name");
                if (type != comp.end() && *type == "LevelController" && names != comp.end() &&
                    names->is_array()) {
                    // No early exit here: should several components match, the last one's count is
                    // used.
                    levels = names->size();
                    found = true;
                }
            }
        }
        // Levels count from 0, so with three names 2 is the last that passes, and --level 3 is
        // answered with "levels 0 to 2".
        if (found && size_t(*o.level) >= levels)
            return "--level " + std::to_string(*o.level) + ": the content has levels 0 to " +
                   std::to_string(int(levels) - 1);
    }
    // Content without a Horse folder lets every number pass; with one, --horse 4 needs
    // Horse/MyHorse4.json.
    if (o.horse >= 0 && fs::exists(root / "Horse") &&
        !fs::exists(root / "Horse" / ("MyHorse" + std::to_string(o.horse) + ".json")))
        return "--horse " + std::to_string(o.horse) + ": the content has no horse template Horse/MyHorse" +
               std::to_string(o.horse);
    return "";
}

} // namespace hr::cli
