#pragma once
// A whole engine for one test: a registry, in-memory preferences, scripted ads and an empty scene
// to build in. Frames run at a fixed 1/60 s. EngineWorld registers the engine layer's components
// alone, so a test of the engine shows it needs nothing of the game; TestWorld (TestWorld.h)
// registers every component.
#include <cmath>
#include <memory>
#include <string>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/PlatformComponents.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hr::test {

struct EngineWorld {
    Registry registry;
    MemoryPrefs prefs;
    ScriptedAdService ads;
    std::unique_ptr<Engine> engine;

    explicit EngineWorld(std::string contentRoot = HR_SOURCE_CONTENT_DIR, uint64_t seed = 1,
                         void (*registerComponents)(Registry&) = registerPlatformComponents) {
        registerComponents(registry);
        engine =
            std::make_unique<Engine>(EngineServices{&registry, &prefs, &ads, std::move(contentRoot), seed});
        engine->newScene("Test");
    }

    Scene& scene() { return engine->scene(); }
    Clock& clock() { return engine->clock(); }
    Input& input() { return engine->input(); }
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i)
            engine->frameSeconds(dt);
    }
    // Runs whole frames until at least `s` seconds of real time have passed.
    void runSeconds(double s, double dt = 1.0 / 60.0) { frames(static_cast<int>(std::lround(s / dt)), dt); }
};

} // namespace hr::test
