#pragma once
// On the failure panel: says why the race was lost, written when the panel comes up. "LEVEL
// FAILED" alone left the player guessing whether the clock, the knocks or the hurdles ended it.
#include <string>

#include "platform/Registry.h"

namespace hr {

class GameManager;
class HealthManager;

class FailureReason : public Component {
public:
    enum class Cause { TimeOut, HealthBar, HealthCounter };

    // The words for each cause, set by the scene.
    std::string timeOutText = "TIME'S UP";
    std::string healthBarText = "YOUR HORSE IS OUT OF HEALTH";
    std::string healthCounterText = "TOO MANY HURDLES KNOCKED DOWN";

    // What ended a lost race: the hurdle counter run out, else the health bar emptied, else the
    // clock (the director's own order of checks).
    static Cause of(const GameManager* director, const HealthManager* hurdles);
    // The cause as race reports name it: "time-out", "health-bar", "health-counter".
    static const char* reportName(Cause cause);

    void onEnable() override;

    static void reflect(TypeBuilder<FailureReason>& t) {
        t.field("timeOutText", &FailureReason::timeOutText)
            .field("healthBarText", &FailureReason::healthBarText)
            .field("healthCounterText", &FailureReason::healthCounterText);
    }
};

} // namespace hr
