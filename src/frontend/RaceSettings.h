#pragma once
// Puts the settings panel's race choices to work in the gameplay scene.
// - Steering by tilt: when the race starts the player's horse is handed the tilt form of its
//   controller (HorseController, the rigid-body form, as the horse has a body), which reads the
//   device's lean. The race controller keeps moving the body, because only it follows the ground
//   and leaves it on a jump: the tilt form's own jump is an animation, so with it every hurdle
//   would be hit. Each lean step the tilt form takes is handed to the race controller as a turn.
// - The follow camera: when the horse is spawned, the chase camera gives way to the follow camera
//   on the same object.
#include "platform/Registry.h"

namespace hr {

class HorseController;
class CameraFollow;

class RaceSettings : public Component {
public:
    Ref<CameraFollow> followCamera; // tunable: the camera used when the player picks "follow"

    void onFrame() override;

    // ---- read-outs for tests ----
    HorseController* tiltForm() const { return tilt_.get(); }

    static void reflect(TypeBuilder<RaceSettings>& t) {
        t.field("followCamera", &RaceSettings::followCamera);
    }

private:
    void applyCamera();
    void startTilt();

    bool cameraDone_ = false;
    bool tiltDone_ = false;
    Ref<HorseController> tilt_;
    float handedHeading_ = 0.0f; // the tilt form's target heading already handed on
};

} // namespace hr
