#pragma once
// Builds a small test scene from scene JSON written in the test, the way a scene file would be
// loaded, so components get their companions and fields exactly as content gives them.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "support/TestWorld.h"

namespace hr::test {

// `objects` is the JSON array of a scene file's "objects".
inline void buildScene(TestWorld& w, const std::string& objects) {
    nlohmann::json file = {{"name", "Inline"}, {"objects", nlohmann::json::parse(objects)}};
    auto roots = SceneLoader::buildScene(w.scene(), file, "inline.json");
    w.scene().finishBuild(roots);
}

template <class T> T* componentOn(TestWorld& w, const char* path) {
    SceneObject* o = w.scene().find(path);
    return o ? o->getComponent<T>() : nullptr;
}

// Calls an operation by name, as a button or an animation event of the content would.
inline bool invoke(Component& c, const char* op, const ArgValue& arg = {}) {
    return c.typeInfo() && c.typeInfo()->invoke(c, op, arg);
}

inline bool logHas(TestWorld& w, const std::string& text) {
    for (auto& l : w.engine->log().lines())
        if (l.text == text) return true;
    return false;
}

inline size_t logCount(TestWorld& w, const std::string& text) {
    size_t n = 0;
    for (auto& l : w.engine->log().lines())
        if (l.text == text) ++n;
    return n;
}

} // namespace hr::test
