#pragma once
// What the fuzzers do with one input, shared with the regression tests in tests/fuzzregress/ so a
// saved crash input replays there exactly as the fuzzer ran it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Prefs.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "session/GameComponents.h"
#include "session/InputScript.h"

namespace hr::fuzz {

inline const std::string kSceneFile = "scenes/Fuzz.json";
inline const std::string kTemplateFile = "Fuzz/Template.json";
inline const std::string kScriptFile = "fuzz/script.json";
// Frames run after a successful load: content mistakes must not crash the game either.
inline constexpr int kFrames = 3;

// The outcome of one load: built (and run), or refused with a message.
struct Outcome {
    bool built = false;
    std::string error;
};

// A load error must start with the file and a JSON path: "scenes/Fuzz.json: /objects/0/...: ".
inline bool namesFileAndPath(const std::string& message, const std::string& file) {
    return message.rfind(file + ": /", 0) == 0;
}

inline const Registry& registry() {
    static const Registry* r = [] {
        auto* reg = new Registry();
        registerGameComponents(*reg);
        return reg;
    }();
    return *r;
}

// One engine per input, so no state carries over and every finding reproduces from its input.
struct World {
    MemoryPrefs prefs;
    ScriptedAdService ads;
    std::unique_ptr<Engine> engine;
    World() {
        engine =
            std::make_unique<Engine>(EngineServices{&registry(), &prefs, &ads, HR_SOURCE_CONTENT_DIR, 1});
        engine->app().setOpener([](const std::string&) { return true; });
    }
    void run() {
        for (int i = 0; i < kFrames; ++i)
            engine->frameSeconds(1.0 / 60.0);
    }
};

// As a scene file, the way the scene list activates one: built beside the running scene, then
// swapped in, started and run.
inline Outcome loadAsScene(const nlohmann::json& j) {
    World w;
    auto scene = std::make_unique<Scene>(*w.engine, "Fuzz", 2);
    std::vector<SceneObject*> roots;
    try {
        roots = SceneLoader::buildScene(*scene, j, kSceneFile);
    } catch (const LoadError& e) {
        return {false, e.what()};
    }
    w.engine->replaceScene(std::move(scene));
    w.engine->scene().finishBuild(roots);
    w.run();
    return {true, {}};
}

// As an object template instantiated into an empty scene, then run.
inline Outcome loadAsTemplate(const nlohmann::json& j) {
    if (!j.is_object())
        return {false, kTemplateFile + ": /: a template must be one object"}; // as Resources says
    World w;
    Scene& scene = w.engine->newScene("Fuzz");
    TemplateData data{"Fuzz/Template", kTemplateFile, j};
    SceneObject* o = nullptr;
    try {
        o = SceneLoader::buildTemplate(scene, data, nullptr, nullptr, nullptr);
    } catch (const LoadError& e) {
        return {false, e.what()};
    }
    scene.finishBuild({o});
    w.run();
    return {true, {}};
}

// Parses bytes as an input script; a refusal names the file and the JSON path, or for malformed
// JSON the byte (or, for a number too large, the number itself).
inline Outcome parseScript(const std::string& text) {
    try {
        InputScript s = InputScript::parse(text, kScriptFile);
        return {true, {}};
    } catch (const std::runtime_error& e) {
        return {false, e.what()};
    }
}

inline bool scriptErrorNamesPlace(const std::string& message) {
    return namesFileAndPath(message, kScriptFile) ||
           message.rfind(kScriptFile + ": malformed JSON at byte ", 0) == 0 ||
           message.rfind(kScriptFile +
                             ": malformed JSON: [json.exception.out_of_range.406] number overflow parsing '",
                         0) == 0;
}

} // namespace hr::fuzz
