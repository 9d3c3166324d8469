#pragma once
// The race clock's "mm:ss" text: seconds rounded half to even, a rounded 60 carried into the minutes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Text.h"

namespace hr {

// What the clock shows: whole minutes and the seconds of them.
struct RaceClockFace {
    int minutes = 0;
    int seconds = 0;
    bool operator==(const RaceClockFace&) const = default;
};

inline RaceClockFace raceClockFace(float totalSeconds) {
    // Content may hold any float: beyond 999:59 the clock shows its cap instead of casting a value
    // int cannot hold (undefined behaviour), and NaN shows as zero.
    constexpr float kShownMax = 999.0f * 60.0f + 59.0f;
    if (std::isnan(totalSeconds)) totalSeconds = 0.0f;
    totalSeconds = std::clamp(totalSeconds, -kShownMax, kShownMax);
    RaceClockFace f;
    f.minutes = static_cast<int>(std::floor(totalSeconds / 60.0f));
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    f.seconds = static_cast<int>(std::nearbyint(std::fmod(totalSeconds, 60.0f)));
    if (f.seconds == 60) {
        f.seconds = 0;
        f.minutes += 1;
    }
    return f;
}

inline std::string formatRaceTime(RaceClockFace f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", f.minutes, f.seconds);
    return buf;
}

inline std::string formatRaceTime(float totalSeconds) {
    return formatRaceTime(raceClockFace(totalSeconds));
}

// A clock label written every frame, formatted only when what it shows changes (the formatting
// cost more than the rest of the director's frame). A label someone else wrote meanwhile is
// written again.
class RaceClockLabel {
public:
    void show(Text& label, float totalSeconds) {
        RaceClockFace f = raceClockFace(totalSeconds);
        if (known_ && f == face_ && label.text == shown_) return;
        face_ = f;
        known_ = true;
        shown_ = formatRaceTime(f);
        label.text = shown_;
    }

private:
    bool known_ = false;
    RaceClockFace face_;
    std::string shown_;
};

} // namespace hr
