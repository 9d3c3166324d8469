#pragma once
// An engine for one test with every component the game has registered (see EngineWorld.h).
#include "locomotion/MyBaseController.h"
#include "race/GameManager.h"
#include "session/GameComponents.h"
#include "support/EngineWorld.h"

namespace hr::test {

// True once the player's horse has left the gates (the countdown is over).
inline bool playerHorseStarted() {
    return GameManager::inst && GameManager::inst->horseController &&
           GameManager::inst->horseController->hasStarted();
}

struct TestWorld : EngineWorld {
    explicit TestWorld(std::string contentRoot = HR_SOURCE_CONTENT_DIR, uint64_t seed = 1)
        : EngineWorld(std::move(contentRoot), seed, registerGameComponents) {}

    // Runs frames until the player's horse leaves the gates, at most `seconds` of the clock.
    bool untilRaceStarts(double seconds = 20.0) {
        for (int f = 0; f < static_cast<int>(seconds * 60.0) && !playerHorseStarted(); ++f)
            frames(1);
        return playerHorseStarted();
    }
};

} // namespace hr::test
