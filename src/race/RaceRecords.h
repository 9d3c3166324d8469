#pragma once
// The player's records per level, kept in the preference store beside the progress: the best
// finish time and the best medal won. Keys are ours and share no name with the progress keys:
// "BestTime" + level index (float seconds) and "BestMedal" + level index (int, a Medal).
// Each is written only when beaten, so a slower win never touches the stored value.
#include <string>

#include "platform/Prefs.h"

namespace hr {

enum class Medal { None = 0, Bronze = 1, Silver = 2, Gold = 3 };

namespace PrefKeys {
inline constexpr const char* kBestTime = "BestTime";   // followed by the level index in decimal
inline constexpr const char* kBestMedal = "BestMedal"; // followed by the level index in decimal
} // namespace PrefKeys

struct MedalTimes {
    float gold = 0.0f, silver = 0.0f, bronze = 0.0f; // seconds at the line; 0: no such medal
};

class RaceRecords {
public:
    // Gold needs first place as well as the gold time; a gold time in a lower place earns silver.
    // A time exactly on a medal's time earns it.
    static Medal medalFor(float finishTime, int placing, const MedalTimes& times);

    // Negative when the level has no best time yet.
    static float bestTime(Prefs& prefs, int level);
    static Medal bestMedal(Prefs& prefs, int level);

    struct Update {
        bool newTime = false, newMedal = false;
    };
    // A win at `finishTime` with `medal`: stores what it beats.
    static Update submit(Prefs& prefs, int level, float finishTime, Medal medal);

    static const char* medalName(Medal m); // "Gold", "Silver", "Bronze", "" for none
    // Minutes, seconds and hundredths: 83.456 gives "1:23.46".
    static std::string formatTime(float seconds);
};

} // namespace hr
