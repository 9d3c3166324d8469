#pragma once
// The race clock's "mm:ss" text: seconds rounded half to even, a rounded 60 carried into the minutes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace hr {

inline std::string formatRaceTime(float totalSeconds) {
    // Content may hold any float: beyond 999:59 the clock shows its cap instead of casting a value
    // int cannot hold (undefined behaviour), and NaN shows as zero.
    constexpr float kShownMax = 999.0f * 60.0f + 59.0f;
    if (std::isnan(totalSeconds)) totalSeconds = 0.0f;
    totalSeconds = std::clamp(totalSeconds, -kShownMax, kShownMax);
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
