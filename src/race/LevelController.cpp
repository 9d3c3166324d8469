/*
 * Places two templates when the component is created: an environment picked by the level index,
 * then the level named under that index. Both go through one helper, and a template that fails to
 * load is reported and not instantiated.
 */
#include "race/LevelController.h"

#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Scene.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void LevelController::place(const std::string& path, Transform* spawnPoint) {
    Prefab prefab;
    try {
        prefab = resources().loadTemplate(path);
    } catch (const LoadError& e) {
        reportContentError("LevelController on '" + sceneObject().name() + "': " + e.what());
        return;
    }
    // Without a spawn point the object goes to the origin, unrotated and without a parent.
    glm::vec3 pos = spawnPoint ? spawnPoint->position() : glm::vec3(0.0f);
    glm::quat rot = spawnPoint ? spawnPoint->rotation() : glm::quat(1, 0, 0, 0);
    SceneObject* obj = scene().instantiate(prefab, pos, rot);
    if (obj && spawnPoint) obj->transform().setParent(spawnPoint, true);
}

void LevelController::onCreate() {
    int i = PlayerPrefsManager::CurrentLevel();
    place(environmentPath(i), environmentSpwanPoint.get());
    // The environment is already placed by now, so an index outside the list loses just the level.
    if (i < 0 || i >= static_cast<int>(levels_name.size())) {
        debugLog("level index " + std::to_string(i) + " has no entry in levels_name");
        return;
    }
    place("Levels/" + levels_name[i], levelSpwanPoint.get());
}

} // namespace hr
