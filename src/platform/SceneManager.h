#pragma once
// The game's scene list and asynchronous loads with an activation gate.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace hr {

class Engine;

class AsyncLoad {
public:
    int sceneIndex() const { return index_; }
    // Held at 0.9 while the gate is closed; 1 once the new scene has replaced the old one.
    float progress() const { return done_ ? 1.0f : (ready_ ? 0.9f : 0.0f); }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    bool allowActivation = true;

private:
    friend class SceneManager;
    int index_ = -1;
    bool ready_ = false;
    bool done_ = false;
    bool failed_ = false;
    std::shared_ptr<const nlohmann::json> data_;
};

class SceneManager {
public:
    explicit SceneManager(Engine& engine) : engine_(engine) {}

    static const std::vector<std::string>& sceneNames();
    static int indexOf(std::string_view name);

    // Reads the scene file now; the switch happens at the end of a frame once the gate is open.
    // An unknown scene or a bad file is reported and gives a load that never completes.
    std::shared_ptr<AsyncLoad> loadAsync(int index);
    std::shared_ptr<AsyncLoad> loadAsync(std::string_view name);
    // Replaces the current scene at once (start-up and tests). Throws LoadError; the old scene
    // stays when the new one is bad.
    void loadNow(int index);
    void loadNow(std::string_view name);
    // End of frame: switch to a pending load whose gate is open.
    void processPending();
    bool hasPending() const { return pending_ != nullptr; }
    int loadsCompleted() const { return loadsCompleted_; }

private:
    void activate(int index, const nlohmann::json& data);
    Engine& engine_;
    std::shared_ptr<AsyncLoad> pending_;
    int loadsCompleted_ = 0;
};

} // namespace hr
