#include "navbake/NavBake.h"

#include <memory>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/NavMesh.h"
#include "platform/NavSurface.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "race/PlayerPrefsManager.h"
#include "session/GameComponents.h"

namespace hr::navbake {

namespace {

// Past the end of the level list the scene holds no track; this only stops a runaway loop.
constexpr int kMaxLevels = 1000;

} // namespace

std::vector<BakedLevel> bakeLevels(const std::string& contentRoot) {
    Registry registry;
    registerGameComponents(registry);
    std::vector<BakedLevel> out;
    for (int index = 0; index < kMaxLevels; ++index) {
        const std::string level = "level " + std::to_string(index + 1);
        // A fresh engine each time: nothing baked earlier in the run is in its cache.
        MemoryPrefs prefs;
        ScriptedAdService ads;
        Engine engine(EngineServices{&registry, &prefs, &ads, contentRoot, 1});
        PlayerPrefsManager::setCurrentLevel(index);
        try {
            engine.scenes().loadNow("GamePlay");
        } catch (const LoadError& e) {
            throw BakeError(level + ": " + e.what());
        }
        if (!engine.scene().findComponent<NavSurface>()) break; // past the last level
        NavigationSystem* nav = engine.scene().findSystem<NavigationSystem>();
        if (!nav || nav->bakedFile().empty())
            throw BakeError(level + ": its track names no baked navigation file");
        nav->setBakedFilesEnabled(false);
        engine.frameSeconds(1.0 / 60.0);
        if (engine.contentErrors() > 0) throw BakeError(level + ": " + engine.lastContentError());
        if (!nav->isBaked() || nav->recastBakeCount() != 1)
            throw BakeError(level + ": the navigation mesh was not baked in the first frame");
        out.push_back({index + 1, nav->bakedFile() + ".nav", nav->bakeData()});
    }
    if (out.empty()) throw BakeError("the gameplay scene has no level with a navigation surface");
    return out;
}

} // namespace hr::navbake
