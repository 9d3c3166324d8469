#pragma once
// How the generator words what it reports: errors naming the description file and the place in
// it, and figures at a fixed number of decimals.
#include <cstdio>
#include <string>

#include "Description.h"

namespace hr::levelgen {

inline constexpr double kPi = 3.14159265358979323846;

[[noreturn]] inline void fail(const std::string& file, const std::string& where, const std::string& message) {
    throw DescriptionError(file + ": " + where + ": " + message);
}

// The level's place in the description, e.g. "/levels/0".
inline std::string levelPath(const LevelEntry& l) {
    return "/levels/" + std::to_string(l.number - 1);
}

inline std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace hr::levelgen
