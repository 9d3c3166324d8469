#pragma once
// Drawn poses of the bodies physics moves. Physics ticks 50 times a second and the screen shows
// 60 or more frames, so a body drawn where the last tick left it stands still for one frame in six
// and jumps in the others. This keeps each body's positions at its last two ticks and draws it
// between them by how far the frame's time reaches into the next tick (at most one tick behind).
// Only the picture moves: the transforms the game reads are never touched.
#include <unordered_map>

#include "platform/Math.h"
#include "platform/Object.h"

namespace hr {
class Engine;
class SceneObject;
class Transform;
} // namespace hr

namespace hr::desktop {

class BodyInterpolation {
public:
    void reset() { bodies_.clear(); }
    // After the engine's frame: records the poses of the ticks that ran.
    void update(Engine& engine);
    // Where the picture puts a transform at or under a body: a translation from its pose in the
    // game to its drawn pose (identity for everything else).
    glm::vec3 offset(const Transform& t) const;
    // The drawn position of a body's object.
    glm::vec3 drawnPosition(const SceneObject& body) const;

private:
    struct Body {
        Ref<SceneObject> object;
        glm::vec3 previous{0.0f}, current{0.0f}, drawn{0.0f};
        uint64_t tick = 0;
        bool seen = false;
    };
    std::unordered_map<const SceneObject*, Body> bodies_;
};

} // namespace hr::desktop
