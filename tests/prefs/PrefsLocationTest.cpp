/*
 * Checks how the preference file's path is chosen, passing the option and both folders in as
 * arguments so that no test has to set an environment variable.
 */
#include "platform/PrefsLocation.h"

#include <gtest/gtest.h>

namespace hr {
namespace {

TEST(PrefsLocation, DefaultPathFollowsXdgThenHomeThenWorkingFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An empty or relative folder counts as unset: "relative/data" with "/home/ann" falls through
    // to the home folder, and with "relative/home" too only the bare file name is left.
    const Case cases[] = {
        {"/data", "/home/ann", "/data/horserace/prefs.sqlite"},
        {"/data/", "/home/ann", "/data/horserace/prefs.sqlite"},
        {"/data", nullptr, "/data/horserace/prefs.sqlite"},
        {nullptr, "/home/ann", "/home/ann/.local/share/horserace/prefs.sqlite"},
        {"", "/home/ann", "/home/ann/.local/share/horserace/prefs.sqlite"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/horserace/prefs.sqlite"},
        {nullptr, nullptr, "horserace-prefs.sqlite"},
        {"", "", "horserace-prefs.sqlite"},
        {"relative/data", "relative/home", "horserace-prefs.sqlite"},
    };
    for (const Case& c : cases) {
        // Appending a null pointer to a std::string is undefined, so unset values are spelled out.
        SCOPED_TRACE(std::string("xdg=") + (c.xdg ? c.xdg : "(unset)") +
                     " home=" + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(defaultPrefsPath(c.xdg, c.home), std::filesystem::path(c.expected));
    }
}

TEST(PrefsLocation, PrefsOptionIsTakenVerbatim) {
    for (const char* option : {"~/prefs.sqlite", "$HOME/prefs.sqlite", "a b;rm -rf x`id`.sqlite",
                               "file:prefs.sqlite?mode=memory", "../up/prefs.sqlite"}) {
        SCOPED_TRACE(option);
        // Compared as text, since path equality would overlook a doubled separator.
        EXPECT_EQ(resolvePrefsPath(option, "/data", "/home/ann").string(), option);
    }
    // Without an option, the two folders decide.
    EXPECT_EQ(resolvePrefsPath(nullptr, "/data", "/home/ann"), defaultPrefsPath("/data", "/home/ann"));
}

} // namespace
} // namespace hr
