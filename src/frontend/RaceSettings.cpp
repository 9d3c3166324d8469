/*
 * Applies the stored camera and steering choices once the player's horse exists, each at most once
 * per component. onFrame polls for the horse, switches the camera, and after the start adds the
 * tilt controller. From then on it compares the tilt form's target heading with handedHeading_ and
 * replays the difference as turns on the race controller.
 */
#include "frontend/RaceSettings.h"

#include <cmath>

#include "frontend/PlayerSettings.h"
#include "locomotion/CameraFollow.h"
#include "locomotion/HorseController.h"
#include "locomotion/MyBaseController.h"
#include "locomotion/PlayerCamera.h"
#include "race/GameManager.h"

namespace hr {

void RaceSettings::onFrame() {
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    if (!horse) return;
    if (!cameraDone_) {
        cameraDone_ = true;
        applyCamera();
    }
    if (!tiltDone_ && horse->hasStarted()) {
        tiltDone_ = true;
        if (PlayerSettings::steering(prefs()) == PlayerSettings::Steering::Tilt) startTilt();
    }
    if (!tilt_) return;
    // Whole steps only: the tilt form moves its heading by exactly one step per lean.
    float step = tilt_->rotatAngelValue;
    if (step <= 0.0f) return;
    float gap = tilt_->targetHeading() - handedHeading_;
    // Rounding absorbs float drift: with a step of 15 and a gap of -30, steps is -2 and LeftTurn
    // runs twice.
    int steps = int(std::lround(gap / step));
    for (; steps > 0; --steps, handedHeading_ += step)
        horse->RightTurn();
    for (; steps < 0; ++steps, handedHeading_ -= step)
        horse->LeftTurn();
}

void RaceSettings::applyCamera() {
    // onFrame has already checked the manager and the horse.
    if (PlayerSettings::view(prefs()) != PlayerSettings::View::Follow || !followCamera) return;
    GameManager* gm = GameManager::inst.get();
    followCamera->target.reset(&gm->horseController->transform());
    if (PlayerCamera* chase = followCamera->getComponent<PlayerCamera>()) chase->setEnabled(false);
    followCamera->setEnabled(true);
}

void RaceSettings::startTilt() {
    MyBaseController* horse = GameManager::inst->horseController.get();
    tilt_.reset(horse->sceneObject().addComponent<HorseController>());
    if (!tilt_) return;
    tilt_->isDevAccel = true;
    tilt_->rotatAngelValue = horse->rotatAngelValue;
    // The starting heading is the baseline, so it is not itself replayed as turns.
    handedHeading_ = tilt_->targetHeading();
}

} // namespace hr
