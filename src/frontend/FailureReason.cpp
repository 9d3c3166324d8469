/*
 * Works out the cause of a lost race from the director and the hurdle counter, then copies the
 * matching text to the label on the same object.
 */
#include "frontend/FailureReason.h"

#include "platform/Text.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"

namespace hr {

// A null argument just skips its check, so with neither present the answer is TimeOut.
FailureReason::Cause FailureReason::of(const GameManager* director, const HealthManager* hurdles) {
    if (hurdles && hurdles->currentHealth <= 0) return Cause::HealthCounter;
    // The bar is single precision against the director's double-precision 0.1.
    if (director && static_cast<double>(director->CurrentHealth) <= 0.1) return Cause::HealthBar;
    return Cause::TimeOut;
}

const char* FailureReason::reportName(Cause cause) {
    switch (cause) {
    case Cause::HealthCounter:
        return "health-counter";
    case Cause::HealthBar:
        return "health-bar";
    case Cause::TimeOut:
        // Leaves the switch for the final return, which also gives any value outside the enum a
        // name.
        break;
    }
    return "time-out";
}

void FailureReason::onEnable() {
    Text* label = getComponent<Text>();
    if (!label) return;
    switch (of(GameManager::inst.get(), HealthManager::instance.get())) {
    case Cause::TimeOut:
        label->text = timeOutText;
        break;
    case Cause::HealthBar:
        label->text = healthBarText;
        break;
    case Cause::HealthCounter:
        label->text = healthCounterText;
        break;
    }
}

} // namespace hr
