#pragma once
// Builds the level of the current level index from its environment and track templates.
#include "platform/Registry.h"

namespace hr {

class LevelController : public Component {
public:
    void onCreate() override;

    static std::string environmentPath(int levelIndex) {
        return levelIndex > 9 ? "Env/Environment 11_20" : "Env/Env1_10";
    }

    static void reflect(TypeBuilder<LevelController>& t) {
        t.field("levels_name", &LevelController::levels_name)
            .field("levelSpwanPoint", &LevelController::levelSpwanPoint)
            .field("environmentSpwanPoint", &LevelController::environmentSpwanPoint);
    }

private:
    void place(const std::string& path, Transform* spawnPoint);

    std::vector<std::string> levels_name;
    Ref<Transform> levelSpwanPoint;
    Ref<Transform> environmentSpwanPoint;
};

} // namespace hr
