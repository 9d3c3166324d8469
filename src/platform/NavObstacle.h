#pragma once
// A box that agents may not cross while the component is enabled (a hurdle the rivals wait
// behind until the player breaks it). The box is baked into the mesh as its own area; enabling
// and disabling only switch a polygon flag, so toggling costs no bake.
//   {"type": "NavObstacle", "size": [20, 1.5, 0.3], "center": [0, 0.75, 0]}
#include "platform/Registry.h"

namespace hr {

class NavObstacle : public Component {
public:
    glm::vec3 size{1.0f};   // local space
    glm::vec3 center{0.0f}; // local space

    // Enabled and on an active object: its polygons are closed to agents.
    bool blocking() const { return isActiveAndEnabled(); }
    // The eight world-space corners of the box.
    void worldCorners(glm::vec3 out[8]) const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void reflect(TypeBuilder<NavObstacle>& t) {
        t.field("size", &NavObstacle::size).field("center", &NavObstacle::center);
    }
};

} // namespace hr
