#pragma once
// Runs frames of the current scene in the fixed order every component relies on, and hands out
// the run's services. The game never reaches SDL, Bullet, Recast or SQLite except through here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppServices.h"
#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "platform/ImmediateGui.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/NavMesh.h"
#include "platform/Random.h"
#include "platform/Recording.h"
#include "platform/Resources.h"
#include "platform/SceneManager.h"

namespace hr {

class LibraryProbe;
class Registry;
class Prefs;
class AdService;
class Scene;

struct EngineServices {
    const Registry* registry = nullptr;
    Prefs* prefs = nullptr;
    AdService* ads = nullptr;
    std::string contentRoot;
    uint64_t seed = 1;
};

class Engine {
public:
    static constexpr int kMaxPhysicsStepsPerFrame = 8;

    explicit Engine(const EngineServices& services);
    ~Engine();
    Engine(const Engine&) = delete;

    // One frame of `realFrameTicks` of real time (Clock::kTicksPerSecond per second).
    void frame(int64_t realFrameTicks);
    void frameSeconds(double realSeconds) { frame(Clock::toTicks(realSeconds)); }

    Scene& scene() const { return *scene_; }
    bool hasScene() const { return scene_ != nullptr; }
    // Physics ticks run so far, and how far the time not yet ticked reaches into the next tick
    // (0..1): a renderer draws bodies that far between their last two physics states.
    uint64_t physicsTicks() const { return physicsTicks_; }
    float physicsFraction() const {
        return float(double(physicsAccumulator_) / double(Clock::kFixedStepTicks));
    }
    // Counts scene replacements. Tells one scene from the next where an address cannot: a new
    // scene may be allocated where an earlier one lived.
    uint64_t sceneSerial() const { return sceneSerial_; }
    SceneManager& scenes() { return scenes_; }
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Input& input() { return input_; }
    Log& log() { return log_; }
    Random& random() { return random_; }
    Resources& resources() { return resources_; }
    Prefs& prefs() { return *prefs_; }
    AdService& ads() { return *ads_; }
    AppServices& app() { return app_; }
    ImmediateGui& gui() { return gui_; }
    // Baked navigation meshes by level content, kept across scene loads so a replay skips the bake.
    NavMeshCache& navMeshCache() { return navMeshCache_; }
    // Sound goes here; a RecordingAudioOutput unless the desktop installs its own. Replace it
    // before anything plays: voices started on the old output are not carried over.
    AudioOutput& audio() { return *audio_; }
    void setAudioOutput(std::unique_ptr<AudioOutput> output);
    const Registry& registry() const { return *registry_; }

    // Developer keys (Space lifts the rivals, P grants coins, Q erases the store): off unless a
    // run asks for them, so a stray key press cannot touch a player's race or progress.
    bool devKeys() const { return devKeys_; }
    void setDevKeys(bool on) { devKeys_ = on; }

    // The recording of the current scene since it came in (see Recording.h).
    const SceneRecording& recording() const { return recording_; }
    // Where the run stands now, as a recording's start would hold it.
    SceneStart currentStart() const;
    // Puts clock, physics accumulator and random generator back to a recorded start. With the
    // recorded preferences in its store, the next scene that comes in starts exactly as the
    // recorded one did. (The store is the caller's: a replay never writes the player's.)
    void restoreStart(const SceneStart& start);
    // Seconds of physics steps run since the current scene came in: the moment the bodies' poses
    // stand for (game time runs ahead of it by what the accumulator holds).
    float scenePhysicsTime() const {
        return Clock::toSeconds(int64_t(physicsTicks_ - sceneStartTicks_) * Clock::kFixedStepTicks);
    }
    // The seed the run's generator started from.
    uint64_t seed() const { return seed_; }
    // Hash of the content folder (see Replay.h), worked out once on first use.
    uint64_t contentHash();
    // Folder for files the game keeps beside its preference store (replays); empty: none kept.
    const std::string& saveDirectory() const { return saveDirectory_; }
    void setSaveDirectory(std::string dir) { saveDirectory_ = std::move(dir); }

    // Benchmarks only: told about every call into Bullet's step and DetourCrowd's update.
    LibraryProbe* libraryProbe() const { return libraryProbe_; }
    void setLibraryProbe(LibraryProbe* probe) { libraryProbe_ = probe; }

    // Content mistakes found while running: one line each in the log and on stderr; the run
    // goes on, and the headless runner exits with status 1 at the end.
    void reportContentError(const std::string& message);
    int contentErrors() const { return contentErrors_; }
    const std::string& lastContentError() const { return lastContentError_; }

    // An empty scene in place of the current one (tests and tools build their own objects).
    Scene& newScene(std::string name = "Test");

    // Called by SceneManager: the old scene's disable and destroy hooks run, then it is dropped.
    void replaceScene(std::unique_ptr<Scene> next);

private:
    const Registry* registry_;
    Prefs* prefs_;
    AdService* ads_;
    Clock clock_;
    Input input_;
    Log log_;
    Random random_;
    Resources resources_;
    AppServices app_;
    ImmediateGui gui_;
    SceneManager scenes_;
    NavMeshCache navMeshCache_;
    std::unique_ptr<AudioOutput> audio_; // declared before scene_: outlives the sources that use it
    std::unique_ptr<Scene> scene_;
    uint64_t sceneSerial_ = 0;
    int64_t physicsAccumulator_ = 0;
    uint64_t physicsTicks_ = 0;
    SceneRecording recording_;
    uint64_t sceneStartTicks_ = 0; // physicsTicks_ when the current scene came in
    uint64_t seed_ = 1;
    std::optional<uint64_t> contentHash_;
    std::string saveDirectory_;
    int contentErrors_ = 0;
    bool devKeys_ = false;
    LibraryProbe* libraryProbe_ = nullptr;
    std::string lastContentError_;
};

} // namespace hr
