#pragma once
// Everything the game remembers between runs, by key, and the current level index held in memory.
#include "platform/AppState.h"
#include "platform/Prefs.h"
#include "platform/Saturating.h"

namespace hr {

namespace PrefKeys {
inline constexpr const char* kCoin = "coin";
inline constexpr const char* kFirstTime = "firsttime";
inline constexpr const char* kUnlockedLevel = "UnlockedLevel";
inline constexpr const char* kCurrentPlayerSelect = "CurrentPlayerSelect";
inline constexpr const char* kCurrentHorse = "current_horse"; // followed by the horse index in decimal
inline constexpr const char* kVolume = "Volume";
inline constexpr const char* kVfxVolume = "VfxVolume";
inline constexpr const char* kPrivacy = "privacy";
inline constexpr const char* kTimeLevel = "TimeLevel";
} // namespace PrefKeys

// A static class by design: the preference store is passed in, the level index lives for the process.
class PlayerPrefsManager {
public:
    static int CurrentLevel() { return myVar; }
    static void setCurrentLevel(int level) { myVar = level; }

    static int CoinPrefGet(Prefs& prefs) { return prefs.getInt(PrefKeys::kCoin, 0); }
    // Adds to the balance (a negative amount lowers it, with no floor).
    static void CoinPrefSet(Prefs& prefs, int coin) {
        prefs.setInt(PrefKeys::kCoin, saturatingAdd(CoinPrefGet(prefs), coin));
    }

    static int UnlockedLevel(Prefs& prefs) { return prefs.getInt(PrefKeys::kUnlockedLevel, 0); }
    // Overwrites: a smaller value lowers the unlock (the level selection's reward relies on it).
    static void setUnlockedLevel(Prefs& prefs, int level) { prefs.setInt(PrefKeys::kUnlockedLevel, level); }

    static void timeprefset(Prefs& prefs, float time) {
        prefs.setFloat(PrefKeys::kTimeLevel, timePrefGet(prefs) + time);
    }
    static float timePrefGet(Prefs& prefs) { return prefs.getFloat(PrefKeys::kTimeLevel, 0.0f); }

private:
    // Kept in the app state (see AppState.h).
    static inline int& myVar = AppState::process().currentLevel;
};

// One process-wide flag: the sound settings have not started yet in this process (kept in the app
// state, see AppState.h).
struct GlobelScript {
    static inline bool& first_timeLoad = AppState::process().firstTimeLoad;
};

} // namespace hr
