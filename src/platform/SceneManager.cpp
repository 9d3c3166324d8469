/*
 * Switches the engine between the scenes of a fixed list, each read from a JSON file. An
 * asynchronous load reads its file at once and leaves a handle in a single pending slot;
 * processPending later activates it, once the handle allows activation. An immediate load
 * activates in the same call. Both paths end in activate, but the first reports a LoadError to the
 * engine and marks the handle failed, while the second lets it reach the caller.
 */
#include "platform/SceneManager.h"

#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"

namespace hr {

// The position here is the scene index, so index 2 reads scenes/GamePlay.json.
const std::vector<std::string>& SceneManager::sceneNames() {
    static const std::vector<std::string> names = {"Splash", "MainMenu", "GamePlay"};
    return names;
}

int SceneManager::indexOf(std::string_view name) {
    const auto& n = sceneNames();
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] == name) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<AsyncLoad> SceneManager::loadAsync(int index) {
    auto load = std::make_shared<AsyncLoad>();
    load->index_ = index;
    if (index < 0 || index >= static_cast<int>(sceneNames().size())) {
        engine_.reportContentError("scene index " + std::to_string(index) + " is not in the scene list");
        load->failed_ = true;
        return load;
    }
    try {
        load->data_ = engine_.resources().loadJson("scenes/" + sceneNames()[index] + ".json");
        load->ready_ = true;
        // A newer request replaces one still waiting, whose handle then becomes neither done nor
        // failed.
        pending_ = load;
    } catch (const LoadError& e) {
        engine_.reportContentError(e.what());
        load->failed_ = true;
    }
    return load;
}

std::shared_ptr<AsyncLoad> SceneManager::loadAsync(std::string_view name) {
    int i = indexOf(name);
    if (i < 0) {
        engine_.reportContentError("scene '" + std::string(name) + "' is not in the scene list");
        auto load = std::make_shared<AsyncLoad>();
        load->failed_ = true;
        return load;
    }
    return loadAsync(i);
}

void SceneManager::loadNow(int index) {
    if (index < 0 || index >= static_cast<int>(sceneNames().size()))
        throw LoadError("scene index " + std::to_string(index) + " is not in the scene list");
    auto data = engine_.resources().loadJson("scenes/" + sceneNames()[index] + ".json");
    activate(index, *data);
}

void SceneManager::loadNow(std::string_view name) {
    int i = indexOf(name);
    if (i < 0) throw LoadError("scene '" + std::string(name) + "' is not in the scene list");
    loadNow(i);
}

void SceneManager::processPending() {
    if (!pending_ || !pending_->ready_ || !pending_->allowActivation) return;
    // The slot is emptied before activating, because creation hooks run inside activate and may
    // request another load, which must stay pending.
    auto load = std::move(pending_);
    pending_.reset();
    try {
        activate(load->index_, *load->data_);
        load->done_ = true;
    } catch (const LoadError& e) {
        engine_.reportContentError(e.what());
        load->failed_ = true;
    }
}

void SceneManager::activate(int index, const nlohmann::json& data) {
    const std::string file = "scenes/" + sceneNames()[index] + ".json";
    auto scene = std::make_unique<Scene>(engine_, sceneNames()[index], index);
    // Build fully before touching the running scene: a bad file leaves the old one in place.
    std::vector<SceneObject*> roots = SceneLoader::buildScene(*scene, data, file);
    engine_.replaceScene(std::move(scene));
    // Hooks run only after the swap, so they find the new scene as the engine's current one; the
    // root pointers stay valid because only the scene's ownership moved.
    engine_.scene().finishBuild(roots);
    ++loadsCompleted_;
}

} // namespace hr
