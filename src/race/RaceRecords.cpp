/*
 * Grades a finish into a medal and keeps each level's best time and medal in the preference store.
 * Submitting reads the stored records back through bestTime and bestMedal, and judges time and
 * medal separately, so a slower run can still improve the medal. A negative time means no time
 * throughout: it earns no medal, is not stored and prints as dashes.
 */
#include "race/RaceRecords.h"

#include <cmath>
#include <cstdio>

namespace hr {

namespace {
std::string key(const char* base, int level) {
    return base + std::to_string(level);
}
bool within(float t, float limit) {
    return limit > 0.0f && t <= limit;
}
} // namespace

Medal RaceRecords::medalFor(float finishTime, int placing, const MedalTimes& times) {
    if (finishTime < 0.0f || placing <= 0) return Medal::None;
    if (placing == 1 && within(finishTime, times.gold)) return Medal::Gold;
    // A gold time in second place fails the test above and lands here; the gold limit is tested
    // too in case the silver one is lower or zero.
    if (within(finishTime, times.silver) || within(finishTime, times.gold)) return Medal::Silver;
    if (within(finishTime, times.bronze)) return Medal::Bronze;
    return Medal::None;
}

float RaceRecords::bestTime(Prefs& prefs, int level) {
    std::string k = key(PrefKeys::kBestTime, level);
    return prefs.hasKey(k) ? prefs.getFloat(k, -1.0f) : -1.0f;
}

Medal RaceRecords::bestMedal(Prefs& prefs, int level) {
    int m = prefs.getInt(key(PrefKeys::kBestMedal, level), 0);
    // A stored number outside 1 to 3 reads as no medal, so the cast yields just named values.
    return m >= 1 && m <= 3 ? static_cast<Medal>(m) : Medal::None;
}

RaceRecords::Update RaceRecords::submit(Prefs& prefs, int level, float finishTime, Medal medal) {
    Update u;
    if (level < 0 || finishTime < 0.0f || !std::isfinite(finishTime)) return u;
    float best = bestTime(prefs, level);
    // A negative best means nothing is stored yet, so the first finish counts; an equal time does
    // not.
    if (best < 0.0f || finishTime < best) {
        prefs.setFloat(key(PrefKeys::kBestTime, level), finishTime);
        u.newTime = true;
    }
    // Relies on the enum's values rising from None to Gold.
    if (static_cast<int>(medal) > static_cast<int>(bestMedal(prefs, level))) {
        prefs.setInt(key(PrefKeys::kBestMedal, level), static_cast<int>(medal));
        u.newMedal = true;
    }
    return u;
}

const char* RaceRecords::medalName(Medal m) {
    switch (m) {
    case Medal::Gold:
        return "Gold";
    case Medal::Silver:
        return "Silver";
    case Medal::Bronze:
        return "Bronze";
    default:
        return "";
    }
}

std::string RaceRecords::formatTime(float seconds) {
    if (seconds < 0.0f || !std::isfinite(seconds)) return "--";
    // Rounds before splitting so that carries work: 59.996 becomes 6000 hundredths and prints
    // "1:00.00", not "0:60.00".
    long hundredths = std::lround(static_cast<double>(seconds) * 100.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld.%02ld", hundredths / 6000, (hundredths / 100) % 60,
                  hundredths % 100);
    return buf;
}

} // namespace hr
