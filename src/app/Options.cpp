/*
 * Turns the words of a command line into an Options value, and supplies the help text.
 * parseOptions goes through the words once, left to right, and stops at the first it cannot
 * accept, leaving a message in the result's error field; options read before that point stay set.
 * It does not tie options to commands, so a known option is accepted after any known command. For
 * an option holding a single value, the last one given wins.
 */
#include "app/Options.h"

#include <charconv>
#include <cstdlib>

namespace hr {

namespace {

// Succeeds only when the whole string is one number: "12x", " 5", "+5" and an empty string fail,
// and so does a value too large for long long. Negative numbers pass, so callers check the range
// themselves.
bool parseInt(const std::string& s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// For an empty string strtod stops at the start, which is also the end, so emptiness needs its own
// test. Leading spaces, "1e3", "inf" and "nan" are accepted, which leaves the range check to the
// caller.
bool parseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size();
}

} // namespace

// An empty or unlisted command gets the general text at the end.
std::string usage(const std::string& command) {
    if (command == "race")
        return "usage: horserace race [--level N] [--horse H] [--seed S] [--autopilot | --script FILE]\n"
               "                      [--ads complete|skip|fail|absent] [--json] [--prefs PATH]\n"
               "                      [--content DIR] [--log [CATEGORY]] [--max-seconds S] [--dev-keys]\n"
               "  One race of the gameplay scene, headless, as fast as the CPU allows; prints live progress\n"
               "  and the result (with --json, one JSON object). Without --prefs the race uses a fresh\n"
               "  in-memory store, so it never touches a player's progress.\n";
    if (command == "run")
        return "usage: horserace run [--script FILE] [--until SECONDS] [--prefs PATH] [--ads ...] [--json]\n"
               "                     [--content DIR] [--log [CATEGORY]] [--seed S] [--dev-keys]\n"
               "  The whole app headless from the splash, driven by an input script.\n";
    if (command == "churn")
        return "usage: horserace churn --prefs PATH [--steps N] [--seed S] [--log prefs]\n"
               "  Writes seeded game progress (race wins, purchases, sliders, unlocks) into the store\n"
               "  as fast as it takes it, N steps (default 1000, 0: until stopped). For crash-safety\n"
               "  tests: with --log prefs every change is logged before it is written and again once\n"
               "  it is saved.\n";
    if (command == "soak")
        return "usage: horserace soak [--races N] [--warmup W] [--seed S] [--json] [--ads ...] [--content DIR]\n"
               "  N races (default 1000) in one process, won, lost and abandoned in turn, left through the\n"
               "  race's own buttons and entered again through the level selection. After W warm-up races\n"
               "  (default 100) resident memory must stay within 2 MB, and the objects, routines, scheduled\n"
               "  calls and caches alive at each race's start must not grow; exit 1 if not.\n";
    if (command == "components")
        return "usage: horserace components [--json]\n"
               "  Every component type content may use, with its fields (type, default) and operations.\n";
    return "usage: horserace [COMMAND] [OPTIONS]\n"
           "  (no command)  the desktop game; without a display, a headless demo race\n"
           "  race          one headless race (horserace race --help)\n"
           "  run           the whole app headless from the splash (horserace run --help)\n"
           "  components    the component reference for content writers\n"
           "  churn         write seeded progress into a store as fast as possible (crash tests)\n"
           "  soak          many races in one session, checking memory and objects stay flat\n"
           "common options: --content DIR, --prefs PATH, --seed S, --log [CATEGORY], --help\n"
           "exit codes: 0 done, 1 the run failed (bad content, bad script), 2 bad arguments\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    size_t i = 0;
    // Only the first word can be a command, and only if it does not begin with a dash. In "race
    // --level 3" the loop below starts at --level; in "--json race" the command stays empty and
    // "race" is later refused as an unknown option.
    if (i < args.size() && !args[i].empty() && args[i][0] != '-') o.command = args[i++];
    if (!o.command.empty() && o.command != "race" && o.command != "run" && o.command != "components" &&
        o.command != "churn" && o.command != "soak" && o.command != "help") {
        r.error = "unknown command '" + o.command + "'";
        return r;
    }
    // Returns the word after the flag and moves i onto it, so the loop's own step then passes it.
    // The word is taken whatever it looks like: "--script --json" makes "--json" the script path.
    // At the end of the line it sets the error and returns null, and the caller must return at
    // once.
    auto need = [&](const std::string& flag) -> const std::string* {
        if (i + 1 >= args.size()) {
            r.error = flag + " needs a value";
            return nullptr;
        }
        return &args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        long long n = 0;
        double d = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--dev-keys") {
            o.devKeys = true;
        } else if (a == "--start-clock") {
            o.startClock = true;
        } else if (a == "--log") {
            // An optional category follows unless the next word is another option.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                o.logCategories.push_back(args[++i]);
            else
                o.logCategories.push_back("debug");
        } else if (a == "--steps") {
            const std::string* v = need(a);
            if (!v) return r;
            // The upper bound keeps the cast to long within range even where long has 32 bits.
            if (!parseInt(*v, n) || n < 0 || n > 1000000000) {
                r.error = a + " takes a whole number, not '" + *v + "'";
                return r;
            }
            o.steps = static_cast<long>(n);
        } else if (a == "--races" || a == "--warmup") {
            const std::string* v = need(a);
            if (!v) return r;
            // At least one race is required, while a warm-up of 0 is allowed.
            if (!parseInt(*v, n) || n < (a == "--races" ? 1 : 0) || n > 1000000) {
                r.error = a + " takes a whole number, not '" + *v + "'";
                return r;
            }
            if (a == "--races") o.races = static_cast<int>(n);
            else o.warmup = static_cast<int>(n);
        } else if (a == "--level" || a == "--horse" || a == "--seed") {
            const std::string* v = need(a);
            if (!v) return r;
            // The limit of 1000 applies to level and horse only; a seed may be any non-negative
            // long long. Whether the level or horse exists in the content is not checked here.
            if (!parseInt(*v, n) || n < 0 || (a != "--seed" && n > 1000)) {
                r.error = a + " takes a whole number, not '" + *v + "'";
                return r;
            }
            if (a == "--level") o.level = static_cast<int>(n);
            if (a == "--horse") o.horse = static_cast<int>(n);
            if (a == "--seed") o.seed = static_cast<uint64_t>(n);
        } else if (a == "--max-seconds" || a == "--until" || a == "--at") {
            const std::string* v = need(a);
            if (!v) return r;
            // The upper bound also refuses "inf", which parseDouble lets through.
            if (!parseDouble(*v, d) || !(d >= 0 && d <= 1e7)) { // NaN fails both
                r.error = a + " takes a number of seconds, not '" + *v + "'";
                return r;
            }
            if (a == "--max-seconds") o.maxSeconds = d;
            if (a == "--until") o.until = d;
            if (a == "--at") o.at = d;
        } else if (a == "--script" || a == "--prefs" || a == "--content" || a == "--ads" || a == "--screenshot") {
            const std::string* v = need(a);
            if (!v) return r;
            if (a == "--script") o.script = *v;
            if (a == "--prefs") o.prefs = *v;
            if (a == "--content") o.content = *v;
            if (a == "--screenshot") o.screenshot = *v;
            if (a == "--ads") {
                // Checked here because GameSession falls back to Complete, without a message, for
                // a name it cannot convert.
                if (*v != "complete" && *v != "skip" && *v != "fail" && *v != "absent") {
                    r.error = "--ads takes complete, skip, fail or absent, not '" + *v + "'";
                    return r;
                }
                o.ads = *v;
            }
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    // Tested after the loop, so the two conflict in whichever order they were given.
    if (o.autopilot && !o.script.empty()) r.error = "--autopilot and --script exclude each other";
    return r;
}

} // namespace hr
