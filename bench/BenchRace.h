#pragma once
// The race the frame and whole-race benchmarks share: the gameplay scene of one level with N
// rivals (the level's own templates repeated on extra start points), ridden by the autopilot.
//
// Every extra start point lies on the track's opening straight (level 10's runs straight from
// z = -12 to z = 50, 17 wide): rows of six 3 m apart, two rows behind the level's own start
// points and the rest ahead of them, so with 64 rivals every horse stands on the track and runs.
// `distancesRun()` is how a benchmark checks that: what each rival's horse has covered since
// `markDistances()`, on the ground plane.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/LevelRivals.h"
#include "race/PlayerPrefsManager.h"
#include "session/Autopilot.h"
#include "session/GameComponents.h"

namespace bench {

constexpr double kFrame = 1.0 / 60.0;

// Start point `i` of the extra ones (0-based), on the opening straight of the track.
inline glm::vec3 extraStart(int i) {
    constexpr int kAbreast = 6;
    int row = i / kAbreast;
    float x = -7.5f + 3.0f * static_cast<float>(i % kAbreast);
    float z = row < 2 ? -5.0f - 3.0f * static_cast<float>(row) : 6.0f + 3.0f * static_cast<float>(row - 2);
    return {x, 0.0f, z};
}

struct Race {
    hr::Registry registry;
    hr::MemoryPrefs prefs;
    hr::ScriptedAdService ads;
    std::unique_ptr<hr::Engine> engine;
    std::unique_ptr<hr::Autopilot> pilot;
    std::vector<glm::vec3> marks;

    // `level` is 0-based as in the store; `beforeLoad` may set up the engine and store first.
    Race(int level, int rivals, const std::function<void(Race&)>& beforeLoad = {}) {
        hr::registerGameComponents(registry);
        engine = std::make_unique<hr::Engine>(
            hr::EngineServices{&registry, &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        if (beforeLoad) beforeLoad(*this);
        hr::PlayerPrefsManager::setCurrentLevel(level);
        engine->scenes().loadNow("GamePlay");
        hr::EnemySpwaner* sp = hr::EnemySpwaner::inst.get();
        // A level names its own rivals (LevelRivals hands them to the spawner in its first frame):
        // take them from there and keep it from replacing the longer list.
        if (auto* own = engine->scene().findComponent<hr::LevelRivals>()) {
            sp->enemy = own->enemy;
            own->setEnabled(false);
        }
        size_t base = sp->enemy.size();
        // The level's own start points first, then the extra ones.
        int points = static_cast<int>(sp->spwanPoints.size());
        for (int i = points; i < rivals; ++i) {
            hr::SceneObject& p = engine->scene().createObject("ExtraStart" + std::to_string(i));
            p.transform().setPosition(extraStart(i - points));
            sp->spwanPoints.push_back(hr::Ref<hr::Transform>(&p.transform()));
        }
        for (int i = static_cast<int>(base); i < rivals; ++i)
            sp->enemy.push_back(sp->enemy[static_cast<size_t>(i) % base]);
        sp->enemy.resize(static_cast<size_t>(rivals));
        pilot = std::make_unique<hr::Autopilot>(*engine);
    }
    void frame() {
        pilot->beforeFrame();
        engine->frameSeconds(kFrame);
    }
    bool over() const {
        hr::GameManager* gm = hr::GameManager::inst.get();
        return gm->levelCompletePanel->activeSelf() || gm->levelFailedPanel->activeSelf();
    }
    std::vector<glm::vec3> rivalPositions() const {
        std::vector<glm::vec3> out;
        for (auto& r : hr::EnemySpwaner::inst->enemyClone)
            out.push_back(r ? r->transform().position() : glm::vec3(0.0f));
        return out;
    }
    void markDistances() { marks = rivalPositions(); }
    // Ground-plane distance from the mark to where each rival stands now (0 for one gone).
    std::vector<float> distancesRun() const {
        std::vector<glm::vec3> now = rivalPositions();
        std::vector<float> out;
        for (size_t i = 0; i < now.size(); ++i) {
            glm::vec3 d = i < marks.size() ? now[i] - marks[i] : glm::vec3(0.0f);
            out.push_back(glm::length(glm::vec2(d.x, d.z)));
        }
        return out;
    }
    int spawnedRivals() const { return static_cast<int>(hr::EnemySpwaner::inst->enemyClone.size()); }
};

} // namespace bench
