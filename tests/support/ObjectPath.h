#pragma once
// An object's path from its scene's root ("Canvas/MainPanel/PlayButton"), as tests name what they
// press and what they find drawn.
#include <string>

#include "platform/SceneObject.h"
#include "platform/Transform.h"

namespace hr::test {

inline std::string pathOf(const SceneObject& o) {
    std::string p;
    for (const Transform* t = &o.transform(); t; t = t->parent())
        p = t->sceneObject().name() + (p.empty() ? "" : "/" + p);
    return p;
}

inline std::string pathOf(const SceneObject* o) {
    return pathOf(*o);
}

} // namespace hr::test
