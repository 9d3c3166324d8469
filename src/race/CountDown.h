/*
 * Offers four operations without arguments, registered by name, and passes each to the shared
 * GamePlaySounds as a step number from 1 to 4. While no GamePlaySounds instance exists, a step is
 * dropped without a message.
 */
#pragma once
// Turns the countdown display's animation steps into the countdown sounds.
#include "platform/Registry.h"
#include "race/GamePlaySounds.h"

namespace hr {

class CountDown : public Component {
public:
    void Count1() { play(1); }
    void Count2() { play(2); }
    void Count3() { play(3); }
    void CountGo() { play(4); }

    static void reflect(TypeBuilder<CountDown>& t) {
        t.method("Count1", &CountDown::Count1)
            .method("Count2", &CountDown::Count2)
            .method("Count3", &CountDown::Count3)
            .method("CountGo", &CountDown::CountGo);
    }

private:
    static void play(int step) {
        if (GamePlaySounds::instance) GamePlaySounds::instance->Count1(step);
    }
};

} // namespace hr
