#include "platform/Engine.h"

#include <cstdio>

#include "platform/Material.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Replay.h"
#include "platform/Scene.h"
#include "platform/TextEscape.h"

namespace hr {

Engine::Engine(const EngineServices& s)
    : registry_(s.registry), prefs_(s.prefs), ads_(s.ads), random_(s.seed), resources_(s.contentRoot),
      app_(log_), scenes_(*this), audio_(std::make_unique<RecordingAudioOutput>()), seed_(s.seed) {
    AppState::process().reset();
    Material::registerKind(resources_);
    if (registry_)
        for (auto& [key, loader] : registry_->assetKinds())
            resources_.registerAssetKind(key, loader);
}

void Engine::setAudioOutput(std::unique_ptr<AudioOutput> output) {
    audio_ = output ? std::move(output) : std::make_unique<RecordingAudioOutput>();
}

Engine::~Engine() {
    if (scene_) scene_->shutdown();
    scene_.reset();
}

void Engine::replaceScene(std::unique_ptr<Scene> next) {
    if (scene_) scene_->shutdown();
    // Taken before the new scene's creation hooks, which may already draw numbers or read the store.
    recording_.reset(currentStart());
    sceneStartTicks_ = physicsTicks_;
    scene_ = std::move(next);
    ++sceneSerial_;
}

uint64_t Engine::contentHash() {
    if (!contentHash_) contentHash_ = hr::contentHash(resources_.root().string());
    return *contentHash_;
}

SceneStart Engine::currentStart() const {
    SceneStart s;
    s.gameTicks = clock_.gameTicks();
    s.realTicks = clock_.realTicks();
    s.frame = clock_.frameCount();
    s.timeScale = clock_.timeScale();
    s.physicsAccumulator = physicsAccumulator_;
    s.randomState = random_.state();
    s.randomIncrement = random_.increment();
    if (prefs_) s.prefs = prefs_->all();
    return s;
}

void Engine::restoreStart(const SceneStart& s) {
    clock_.restore(s.gameTicks, s.realTicks, s.frame, s.timeScale);
    physicsAccumulator_ = s.physicsAccumulator;
    random_.restore(s.randomState, s.randomIncrement);
}

Scene& Engine::newScene(std::string name) {
    replaceScene(std::make_unique<Scene>(*this, std::move(name), -1));
    return *scene_;
}

void Engine::reportContentError(const std::string& message) {
    ++contentErrors_;
    // Messages quote content (object names, paths, script targets): one line, control bytes spelled out.
    lastContentError_ = oneLine(message);
    log_.write("content", lastContentError_);
    std::fprintf(stderr, "content error: %s\n", lastContentError_.c_str());
}

void Engine::frame(int64_t realFrameTicks) {
    if (!scene_) return;
    const InputRecord& input = input_.record();
    recording_.add(realFrameTicks, input);
    const size_t clicksTaken = input.clicks.size();
    int64_t scaled = clock_.beginFrame(realFrameTicks);
    scene_->routines().beginFrame(clock_.frameCount());

    // 1. first-frame hooks
    scene_->runStarts();

    // 2. fixed physics ticks from scaled time; a stall does not make the world jump ahead
    physicsAccumulator_ += scaled;
    int steps = 0;
    while (physicsAccumulator_ >= Clock::kFixedStepTicks && steps < kMaxPhysicsStepsPerFrame) {
        clock_.setInPhysics(true);
        scene_->physicsTick(clock_.fixedDeltaTime());
        clock_.setInPhysics(false);
        physicsAccumulator_ -= Clock::kFixedStepTicks;
        ++steps;
        ++physicsTicks_;
    }
    if (steps == kMaxPhysicsStepsPerFrame && physicsAccumulator_ >= Clock::kFixedStepTicks)
        physicsAccumulator_ %= Clock::kFixedStepTicks;

    // 3. frame ticks
    scene_->frameTick();
    // 4. scheduled calls, then timed routines
    scene_->runDueCalls();
    scene_->routines().resumeDue();
    // 5. animators, 6. navigation
    float dt = clock_.deltaTime();
    scene_->animate(dt);
    scene_->navigate(dt);
    // 7. late frame ticks
    scene_->lateTick();
    // 8. immediate-mode GUI
    gui_.beginPass();
    scene_->guiPass(gui_);
    gui_.endPass();
    // 9. destroyed objects go; a finished load with an open gate replaces the scene
    scene_->flushDestroyed();
    scenes_.processPending();
    input_.endFrame(clicksTaken);
    // 10. preference writes that found the store's file locked are tried again, and address
    // openers that have finished are collected
    if (prefs_) prefs_->retryPendingWrites();
    app_.reapOpeners();
}

} // namespace hr
