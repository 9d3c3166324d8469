/*
 * Counts down each frame, writes the clock text and shows the fail panel while that text reads
 * zero.
 */
#include "race/timer.h"

#include "platform/Engine.h"
#include "race/TimeDisplay.h"

namespace hr {

void timer::onFrame() {
    if (IsCountStarted && !isGameOver) {
        if (timeleft > 0) timeleft -= clock().deltaTime();
        if (timeleft < 0) {
            timeleft = 0;
            IsCountStarted = false;
        }
    }
    UpdateTimer(timeleft);
}

void timer::UpdateTimer(float totalSeconds) {
    std::string s = formatRaceTime(totalSeconds);
    if (timerText) timerText->text = s;
    // Halves round to even, so 0.5 seconds left already reads 00:00 and this fires before timeleft
    // reaches zero.
    if (s == "00:00") Gameover();
}

void timer::Gameover() {
    if (failpanel) failpanel->setActive(true);
}

} // namespace hr
