/*
 * Gathers the outcome of a race once, when the panel is first enabled, and writes it into
 * whichever labels the scene supplies. Time and placing come from the standings, coins from the
 * game manager's list for the current level. The medal is worked out from these before the run is
 * submitted to the records, and the labels are filled last. Later coin additions refresh the coin
 * label alone.
 */
#include "race/RaceResults.h"

#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/RaceStandings.h"

namespace hr {

void RaceResults::reflect(TypeBuilder<RaceResults>& t) {
    t.field("goldTime", &RaceResults::goldTime)
        .field("silverTime", &RaceResults::silverTime)
        .field("bronzeTime", &RaceResults::bronzeTime)
        .field("timeText", &RaceResults::timeText)
        .field("placingText", &RaceResults::placingText)
        .field("coinsText", &RaceResults::coinsText)
        .field("bestText", &RaceResults::bestText)
        .field("medalText", &RaceResults::medalText)
        .field("goldColor", &RaceResults::goldColor)
        .field("silverColor", &RaceResults::silverColor)
        .field("bronzeColor", &RaceResults::bronzeColor)
        .field("noMedalColor", &RaceResults::noMedalColor);
}

MedalTimes RaceResults::medalTimes(int level) const {
    // The three lists may differ in length; a level beyond the end of one gets 0, which means that
    // medal is not on offer.
    auto at = [level](const std::vector<float>& v) {
        return level >= 0 && level < static_cast<int>(v.size()) ? v[level] : 0.0f;
    };
    return {at(goldTime), at(silverTime), at(bronzeTime)};
}

void RaceResults::onEnable() {
    // A second pass would submit the same time again, find it no faster than the stored one and
    // lose the new-record flags; it would also drop coins added since.
    if (filled_) return;
    filled_ = true;
    int level = PlayerPrefsManager::CurrentLevel();
    RaceStandings* standings = scene().findComponent<RaceStandings>();
    // With no finish the time is -1, which medalFor turns into no medal and submit refuses to
    // store.
    finishTime = standings && standings->playerFinished() ? standings->finishTime() : -1.0f;
    placing = standings ? standings->finishPlacing() : 0;
    int field = standings ? standings->field() : 0;
    coins = 0;
    // Without a manager or an entry for the level, coins stays 0 and the label reads "+0 coins".
    if (GameManager* gm = GameManager::inst.get())
        if (level >= 0 && level < static_cast<int>(gm->level_coins.size())) coins = gm->level_coins[level];
    medal = RaceRecords::medalFor(finishTime, placing, medalTimes(level));
    records = RaceRecords::submit(prefs(), level, finishTime, medal);
    // Read after the submit, so a record just set is shown as the best.
    float best = RaceRecords::bestTime(prefs(), level);

    if (timeText) timeText->text = "Time  " + RaceRecords::formatTime(finishTime);
    if (placingText)
        placingText->text =
            placing > 0 ? "Placing  " + RaceStandings::ordinal(placing) + " / " + std::to_string(field)
                        : "Placing  --";
    showCoins();
    if (bestText)
        bestText->text = "Best  " + RaceRecords::formatTime(best) + (records.newTime ? "  NEW!" : "");
    if (medalText) {
        medalText->text = medal == Medal::None ? std::string("No medal")
                                               : std::string(RaceRecords::medalName(medal)) + " medal";
        medalText->color = medal == Medal::Gold     ? goldColor
                           : medal == Medal::Silver ? silverColor
                           : medal == Medal::Bronze ? bronzeColor
                                                    : noMedalColor;
    }
}

// Changes the panel's figure and not the stored balance: 50 shown plus 50 added reads "+100
// coins".
void RaceResults::addCoins(int amount) {
    coins += amount;
    showCoins();
}

void RaceResults::showCoins() {
    if (coinsText) coinsText->text = "+" + std::to_string(coins) + " coins";
}

} // namespace hr
