#pragma once
// Where the preference file lives. Pure functions: the caller passes getenv() values, so the rules can
// be tested without touching the environment.
#include <filesystem>

namespace hr {

// $XDG_DATA_HOME/horserace/prefs.sqlite when XDG_DATA_HOME is set, non-empty and absolute (a relative
// value is invalid by the XDG rules and ignored), else $HOME/.local/share/horserace/prefs.sqlite when
// HOME is set, non-empty and absolute, else the relative "horserace-prefs.sqlite". Null means unset.
std::filesystem::path defaultPrefsPath(const char* xdgDataHome, const char* home);

// The file to open: the --prefs value taken verbatim as a path when one was given (nothing in it is
// expanded: "~" and "$HOME" stay as written), else defaultPrefsPath(). Null means no --prefs option.
std::filesystem::path resolvePrefsPath(const char* prefsOption, const char* xdgDataHome, const char* home);

} // namespace hr
