#pragma once
// The race clock's "mm:ss" text: seconds rounded half to even, a rounded 60 carried into the minutes.
#include <cmath>
#include <cstdio>
#include <string>

namespace hr {

inline std::string formatRaceTime(float totalSeconds) {
    int minutes = static_cast<int>(std::floor(totalSeconds / 60.0f));
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    int seconds = static_cast<int>(std::nearbyint(std::fmod(totalSeconds, 60.0f)));
    if (seconds == 60) {
        seconds = 0;
        minutes += 1;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
    return buf;
}

} // namespace hr
