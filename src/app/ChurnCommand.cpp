// `horserace churn`: the progress a long career writes, compressed into a tight loop, so a test can
// kill the game at any moment of a write and check what the store kept.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/RaceCommand.h"
#include "platform/Random.h"
#include "race/PlayerPrefsManager.h"
#include "session/GameSession.h"

namespace hr {

namespace {

constexpr int kHorses = 5;
constexpr int kLastLevel = 19;

// One thing a player does that the store remembers, through the same operations and keys the game uses.
void progressStep(Prefs& prefs, Random& random) {
    switch (random.range(0, 6)) {
    case 0: // a race won: its reward, the next level, the race time
        PlayerPrefsManager::CoinPrefSet(prefs, random.range(50, 501));
        PlayerPrefsManager::setUnlockedLevel(
            prefs, std::min(PlayerPrefsManager::UnlockedLevel(prefs) + 1, kLastLevel));
        PlayerPrefsManager::timeprefset(prefs, random.range(20.0f, 120.0f));
        break;
    case 1: { // a horse bought
        const int horse = random.range(1, kHorses);
        PlayerPrefsManager::CoinPrefSet(prefs, -random.range(100, 2001));
        prefs.setInt(PrefKeys::kCurrentHorse + std::to_string(horse), 1);
        break;
    }
    case 2:
        prefs.setInt(PrefKeys::kCurrentPlayerSelect, random.range(0, kHorses));
        break;
    case 3: // the sound sliders moved
        prefs.setFloat(PrefKeys::kVolume, random.value());
        prefs.setFloat(PrefKeys::kVfxVolume, random.value());
        break;
    case 4: // a rewarded video watched to the end
        PlayerPrefsManager::CoinPrefSet(prefs, random.range(0, 2) == 0 ? 500 : 1500);
        break;
    default: // a level unlocked by a reward, which may also lower it
        PlayerPrefsManager::setUnlockedLevel(prefs, random.range(0, kLastLevel + 1));
        break;
    }
    // Now and then the wallet erases everything and the first launch happens again.
    if (random.range(0, 400) == 0) {
        prefs.deleteAll();
        prefs.setInt(PrefKeys::kPrivacy, 1);
        PlayerPrefsManager::CoinPrefSet(prefs, 100);
        prefs.setInt(PrefKeys::kFirstTime, 1);
    }
}

} // namespace

int runChurnCommand(const Options& o) {
    if (!o.prefs) {
        std::fprintf(stderr,
                     "horserace: churn needs --prefs PATH (it never writes into a player's own store)\n");
        return 2;
    }
    GameSession session(o, true);
    Prefs& prefs = session.prefs();
    Random random(o.seed);
    long done = 0;
    for (; o.steps == 0 || done < o.steps; ++done)
        progressStep(prefs, random);
    std::printf("churn: %ld progress steps written to %s\n", done, o.prefs->c_str());
    return 0;
}

} // namespace hr
