/*
 * Holds a countdown's state for content to set by name; onFrame takes time off timeleft and passes
 * it to UpdateTimer, which can lead on to Gameover.
 */
#pragma once
#include "platform/Registry.h"
#include "platform/Text.h"

namespace hr {

// A standalone countdown display with its own fail panel; independent of the race director's clock.
class timer : public Component {
public:
    static inline Ref<timer> instance;

    Ref<Text> timerText;
    float timeleft = 0.0f;
    Ref<SceneObject> failpanel;
    // False pauses the countdown, though the text is still refreshed; it is cleared when timeleft
    // drops below zero.
    bool IsCountStarted = true;
    bool isGameOver = false;
    bool time = false;

    void onFrame() override;
    // Shows the given time without changing timeleft.
    void UpdateTimer(float totalSeconds);
    void Gameover();

    static void reflect(TypeBuilder<timer>& t) {
        t.field("timerText", &timer::timerText)
            .field("timeleft", &timer::timeleft)
            .field("failpanel", &timer::failpanel)
            .field("IsCountStarted", &timer::IsCountStarted)
            .field("isGameOver", &timer::isGameOver)
            .field("time", &timer::time)
            .method("UpdateTimer", &timer::UpdateTimer)
            .method("Gameover", &timer::Gameover);
    }
};

} // namespace hr
