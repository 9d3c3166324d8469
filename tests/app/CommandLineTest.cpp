// The command line and input scripts: what is accepted, and the one clear error for what is not.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "session/InputScript.h"
#include "session/Options.h"
#include "support/RunGame.h"

namespace hr {
namespace {

// A parse result carries an error text, a help text and the options. Each parse is checked with
// ASSERT before its options are read, because level and prefs are dereferenced and a failed parse
// may not have filled them.
TEST(Options, AcceptsTheDocumentedForms) {
    auto r = parseOptions({"race", "--level", "3", "--seed", "7", "--autopilot", "--json", "--prefs",
                           "p.sqlite", "--ads", "absent", "--log", "audio", "--max-seconds", "60"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.command, "race");
    EXPECT_EQ(*r.options.level, 3);
    EXPECT_EQ(r.options.seed, 7u);
    EXPECT_TRUE(r.options.autopilot);
    EXPECT_EQ(*r.options.prefs, "p.sqlite");
    EXPECT_EQ(r.options.ads, "absent");
    EXPECT_EQ(r.options.logCategories, std::vector<std::string>{"audio"});
    // The value of --log is optional: followed by another option it falls back to the category
    // debug and does not take --json as its value. An option that must have a value, such as
    // --level, does take the next argument even when that starts with dashes.
    auto bare = parseOptions({"run", "--log", "--json"});
    ASSERT_EQ(bare.error, "");
    EXPECT_EQ(bare.options.logCategories, std::vector<std::string>{"debug"});
    // Giving a skill is enough to switch the autopilot on, which is also why a skill together with
    // --script is refused as a conflict.
    auto sloppy = parseOptions({"race", "--autopilot-skill", "0.25"});
    ASSERT_EQ(sloppy.error, "");
    EXPECT_TRUE(sloppy.options.autopilot);
    EXPECT_DOUBLE_EQ(sloppy.options.autopilotSkill, 0.25);
    auto curve = parseOptions({"levels", "--table", "--json", "--reference", "r.json"});
    ASSERT_EQ(curve.error, "");
    EXPECT_TRUE(curve.options.table && curve.options.json);
    EXPECT_EQ(curve.options.reference, "r.json");
}

TEST(Options, RejectsBadArgumentsWithOneLine) {
    struct Case {
        // The arguments start at the command, without the program name. Where several options do
        // not belong to the command, the message names the first: race with --races 5 --steps 3
        // complains about --races alone.
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"fly"}, "unknown command 'fly'"},
        {{"race", "--level"}, "--level needs a value"},
        {{"race", "--level", "x"}, "--level takes a whole number, not 'x'"},
        {{"race", "--level", "-1"}, "--level takes a whole number, not '-1'"},
        {{"race", "--ads", "maybe"}, "--ads takes complete, skip, fail or absent, not 'maybe'"},
        {{"race", "--autopilot", "--script", "s.json"}, "--autopilot and --script exclude each other"},
        {{"race", "--colour"}, "unknown option '--colour'"},
        // Each command takes only its own options.
        {{"race", "--races", "5", "--steps", "3"}, "unknown option '--races'"},
        {{"components", "--level", "3", "--autopilot"}, "unknown option '--level'"},
        {{"run", "--max-seconds", "3"}, "unknown option '--max-seconds'"},
        {{"soak", "--script", "s.json"}, "unknown option '--script'"},
        {{"churn", "--screenshot", "a.png"}, "unknown option '--screenshot'"},
        {{"race", "3"}, "unexpected argument '3'"},
        {{"race", "--level", "--json"}, "--level takes a whole number, not '--json'"},
        {{"race", "--autopilot-skill", "1.5"}, "--autopilot-skill takes a number from 0 to 1, not '1.5'"},
        {{"race", "--autopilot-skill", "0.5", "--script", "s.json"},
         "--autopilot and --script exclude each other"},
        {{"levels", "--level", "3"}, "unknown option '--level'"},
    };
    // The whole message is compared, not a part of it, so any rewording in the parser has to be
    // repeated in the table.
    for (auto& c : cases)
        EXPECT_EQ(parseOptions(c.args).error, c.error);
}

TEST(InputScriptParse, ReadsEveryKindOfAction) {
    // An action may be timed by at, by after, or by neither, as the release is. The wait_for entry
    // also carries rewarded and is still accepted, so waiting does not count against the rule of
    // one thing per action.
    auto s = InputScript::parse(R"({"actions": [
        {"at": 1.5, "click": "Canvas/Play"}, {"after": 0.5, "hold": "Run"}, {"release": "Run"},
        {"at": 3, "tilt": [0.1, 0, 0]}, {"at": 4, "key": "Space"}, {"wait_for": "Canvas/Done", "rewarded": "skip"},
        {"after": 1, "autopilot": true}, {"at": 9, "gui": "Left"}, {"at": 10, "screenshot": "a.png"}]})",
                                "s.json");
    // Fatal on a wrong count, since the checks below index as far as element 6.
    ASSERT_EQ(s.actions().size(), 9u);
    EXPECT_EQ(s.actions()[0].kind, ScriptAction::Kind::Click);
    EXPECT_DOUBLE_EQ(*s.actions()[0].at, 1.5);
    // Exact equality works because 0.1 is rounded to float on both sides; a tilt kept as a double
    // would not equal 0.1f.
    EXPECT_EQ(s.actions()[3].tilt.x, 0.1f);
    EXPECT_EQ(s.actions()[5].waitFor, "Canvas/Done");
    EXPECT_TRUE(s.actions()[6].flag);
}

TEST(InputScriptParse, MistakesNameTheFileAndThePlace) {
    struct Case {
        const char* text;
        // A fragment of the message: the script's name, the JSON pointer to the mistake, then the
        // reason. The pointer starts at the root, so a script that is a bare array gives
        // /0/rewarded where one with an actions key gives /actions/0. The malformed case ends
        // before the byte offset, which is left open.
        const char* error;
    } cases[] = {
        {R"({"actions": [{"at": 1, "clik": "A"}]})", "s.json: /actions/0/clik: unknown key 'clik'"},
        {R"({"actions": [{"at": -1, "click": "A"}]})", "s.json: /actions/0/at: expected a number of seconds"},
        {R"({"actions": [{"at": 1, "key": "Tab"}]})", "s.json: /actions/0/key: unknown key 'Tab'"},
        {R"({"actions": [{"at": 1, "click": "A", "hold": "Run"}]})",
         "s.json: /actions/0: an action does one thing"},
        {R"({"actions": [{"at": 1, "tilt": [1, 2]}]})", "s.json: /actions/0/tilt: expected [x, y, z]"},
        {R"([{"at": 1, "rewarded": "maybe"}])", "s.json: /0/rewarded: expected complete, skip or fail"},
        {R"({"actions": [ {"at": 1 ]})", "s.json: malformed JSON at byte"},
        {R"({"steps": []})", "s.json: /steps: unknown key 'steps'"},
    };
    for (auto& c : cases) {
        try {
            InputScript::parse(c.text, "s.json");
            // Reached only when parse did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(Options, HelpIsPerCommand) {
    auto race = parseOptions({"race", "--help"});
    ASSERT_EQ(race.error, "");
    EXPECT_NE(race.help.find("usage: horserace race"), std::string::npos) << race.help;
    EXPECT_NE(race.help.find("--max-seconds"), std::string::npos);
    // These are plain substring searches, so an option that merely begins with the searched text
    // would count as a match too.
    EXPECT_EQ(race.help.find("--races"), std::string::npos) << "soak's option in race's help";
    auto soak = parseOptions({"soak", "-h"});
    EXPECT_NE(soak.help.find("--warmup"), std::string::npos) << soak.help;
    EXPECT_EQ(soak.help.find("--level"), std::string::npos);
    auto all = parseOptions({"--help"});
    for (const char* command : {"race", "run", "components", "churn", "soak", "levels"})
        EXPECT_NE(all.help.find(command), std::string::npos) << command;
}

// Both numbers are well formed, so the parser alone cannot refuse them; the limits come from the
// loaded content. The exit code is 2 all the same, as for any bad argument. Redirecting stderr
// puts the error message in the captured text.
TEST(Executable, LevelAndHorseAreCheckedAgainstTheContent) {
    std::string out;
    EXPECT_EQ(test::runGame("race --level 20 2>&1", out), 2);
    EXPECT_NE(out.find("--level 20: the content has levels 0 to 19"), std::string::npos) << out;
    EXPECT_EQ(test::runGame("race --level 0 --horse 5 2>&1", out), 2);
    EXPECT_NE(out.find("--horse 5: the content has no horse template Horse/MyHorse5"), std::string::npos)
        << out;
    // The accepted side of both limits: level 19 is the last of 0 to 19, and horse 4 is one below
    // the refused 5. The 0.1 second cap keeps the run short.
    EXPECT_EQ(test::runGame("race --level 19 --horse 4 --max-seconds 0.1 --json 2>&1", out), 0) << out;
}

// Exit code 0 means success, 2 an argument that is refused, and 1 a well-formed command line whose
// script or content cannot be read. In the number cases 1e400 is beyond the range of a double, so
// it must be refused just like a literal inf.
TEST(Executable, ExitCodesFollowTheContract) {
    std::string out;
    EXPECT_EQ(test::runGame("race --help 2>&1", out), 0);
    EXPECT_NE(out.find("usage: horserace race"), std::string::npos);
    EXPECT_EQ(test::runGame("race --level banana 2>&1", out), 2);
    // NaN passes any range check written as "below or above": it must be refused all the same.
    for (const char* arg : {"race --max-seconds nan", "race --max-seconds -nan", "run --until nan",
                            "run --until NAN", "race --max-seconds inf", "run --until 1e400"})
        EXPECT_EQ(test::runGame(std::string(arg) + " 2>&1", out), 2) << arg << ": " << out;
    EXPECT_EQ(test::runGame("race --script /nonexistent/script.json 2>&1", out), 1);
    EXPECT_NE(out.find("/nonexistent/script.json: cannot read the script"), std::string::npos);
    EXPECT_EQ(test::runGame("race --content /nonexistent-content 2>&1", out), 1);
    EXPECT_EQ(test::runGame("components --json 2>&1", out), 0);
    EXPECT_NE(out.find("\"GameManager\""), std::string::npos);
}

} // namespace
} // namespace hr
