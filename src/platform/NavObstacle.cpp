/*
 * Works out a box's world corners and passes the component's lifecycle events on to the scene's
 * NavigationSystem. Enabling and disabling send the same call, which carries only the obstacle
 * itself.
 */
#include "platform/NavObstacle.h"

#include "platform/NavMesh.h"
#include "platform/Scene.h"

namespace hr {

void NavObstacle::worldCorners(glm::vec3 out[8]) const {
    const glm::mat4 m = transform().localToWorld();
    glm::vec3 h = glm::abs(size) * 0.5f;
    // Bits 0, 1 and 2 of i pick the sign of x, y and z: corner 5 (binary 101) is +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        glm::vec3 local = center + glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        out[i] = glm::vec3(m * glm::vec4(local, 1.0f));
    }
}

void NavObstacle::onCreate() {
    scene().system<NavigationSystem>().registerObstacle(*this);
}

void NavObstacle::onEnable() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->obstacleToggled(*this);
}

void NavObstacle::onDisable() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->obstacleToggled(*this);
}

void NavObstacle::onDestroy() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->unregisterObstacle(*this);
}

} // namespace hr
