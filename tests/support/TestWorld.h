#pragma once
// An engine for one test with every component the game has registered (see EngineWorld.h).
#include "session/GameComponents.h"
#include "support/EngineWorld.h"

namespace hr::test {

struct TestWorld : EngineWorld {
    explicit TestWorld(std::string contentRoot = HR_SOURCE_CONTENT_DIR, uint64_t seed = 1)
        : EngineWorld(std::move(contentRoot), seed, registerGameComponents) {}
};

} // namespace hr::test
