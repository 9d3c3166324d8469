/*
 * Picks the preference file's path by trying candidates in order, without looking at the disk.
 */
#include "platform/PrefsLocation.h"

namespace hr {

namespace {

bool usableDir(const char* value) {
    // The null test must come first, as the later ones read the string.
    return value && *value && std::filesystem::path(value).is_absolute();
}

} // namespace

std::filesystem::path defaultPrefsPath(const char* xdgDataHome, const char* home) {
    if (usableDir(xdgDataHome)) return std::filesystem::path(xdgDataHome) / "horserace" / "prefs.sqlite";
    if (usableDir(home))
        return std::filesystem::path(home) / ".local" / "share" / "horserace" / "prefs.sqlite";
    return "horserace-prefs.sqlite";
}

std::filesystem::path resolvePrefsPath(const char* prefsOption, const char* xdgDataHome, const char* home) {
    // An empty option still counts as given and yields an empty path.
    if (prefsOption) return std::filesystem::path(prefsOption);
    return defaultPrefsPath(xdgDataHome, home);
}

} // namespace hr
