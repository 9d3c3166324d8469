#pragma once
// Brings the selected horse into the race, hands it to the director and the cameras, collects the
// start gates and runs the start countdown that ends in the race start and the rivals' release.
#include "platform/Registry.h"

namespace hr {

class OrbitCamera;
class PlayerCamera;
class CameraRigBrain;

class PlayerSpwaner : public Component {
public:
    void onCreate() override;
    void onEnable() override;
    void GetAnimator();
    void InstiateHorse();

    static void reflect(TypeBuilder<PlayerSpwaner>& t) {
        t.method("GetAnimator", &PlayerSpwaner::GetAnimator)
            .method("InstiateHorse", &PlayerSpwaner::InstiateHorse);
    }

    SceneObject* spawnedHorse() const { return player.get(); }

private:
    Routine CountDown();

    Ref<SceneObject> player;
    Ref<OrbitCamera> camefollow;
    Ref<PlayerCamera> playerCam;
    Ref<CameraRigBrain> cinBrain;
    std::vector<Ref<SceneObject>> gateObjects;
    int current_Player = 0;
    Prefab horse_;           // the selected horse's template, read at load
    std::string horseError_; // why it could not be read
};

} // namespace hr
