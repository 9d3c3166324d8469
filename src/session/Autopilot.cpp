#include "session/Autopilot.h"

#include <cmath>

#include "locomotion/MyBaseController.h"
#include "platform/Engine.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "race/TrackPath.h"

namespace hr {

void Autopilot::reset() {
    nextHurdle_ = 0;
    jumpUntil_ = -1.0f;
    engine_.input().setButton("Run", false);
    engine_.input().setButton("Jump", false);
    lookedUp_ = false;
}

void Autopilot::lookUp(Scene& scene) {
    track_.reset(scene.findComponent<TrackPath>());
    auto button = [&scene](const char* path) {
        SceneObject* o = scene.find(path);
        return o ? o->getComponent<Button>() : nullptr;
    };
    left_.reset(button("Canvas/Controls/LeftButton"));
    right_.reset(button("Canvas/Controls/RightButton"));
    lookedUp_ = true;
}

void Autopilot::beforeFrame() {
    if (!engine_.hasScene()) return;
    Scene& scene = engine_.scene();
    if (engine_.sceneSerial() != scene_) {
        scene_ = engine_.sceneSerial();
        reset();
    }
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    if (!horse || horse->dead) return;
    Input& in = engine_.input();
    float now = engine_.clock().unscaledTime();
    if (jumpUntil_ >= 0.0f && now >= jumpUntil_) {
        in.setButton("Jump", false);
        jumpUntil_ = -1.0f;
    }
    if (!gm->controls || !gm->controls->activeInHierarchy()) return; // the race has not started
    // Once the controls show, the buttons can be found (look-ups see active objects only).
    if (!lookedUp_ || !track_) lookUp(scene);
    TrackPath* track = track_.get();
    if (!track) return;
    in.setButton("Run", true);

    glm::vec3 pos = horse->transform().position();
    float along = track->distanceAlong(pos);
    glm::vec3 aim = track->pointAt(along + settings_.lookAhead);
    float wanted = std::atan2(aim.x - pos.x, aim.z - pos.z) * math::kRad2Deg;
    float diff = math::deltaAngle(horse->targetHeading(), wanted);
    Button* press = diff > settings_.turnThreshold ? right_.get() : diff < -settings_.turnThreshold ? left_.get() : nullptr;
    if (press && press->sceneObject().activeInHierarchy()) press->click();

    const auto& hurdles = track->hurdleDistances;
    while (nextHurdle_ < hurdles.size() && hurdles[nextHurdle_] < along - 1.0f) ++nextHurdle_;
    if (settings_.jumps && nextHurdle_ < hurdles.size() && jumpUntil_ < 0.0f) {
        float speed = 0.0f;
        if (auto* rb = horse->getComponent<RigidBody>()) {
            glm::vec3 v = rb->velocity();
            speed = std::sqrt(v.x * v.x + v.z * v.z);
        }
        float lead = std::max(2.5f, speed * settings_.jumpLeadSeconds);
        float gap = hurdles[nextHurdle_] - along;
        if (gap > 0.0f && gap <= lead) {
            in.setButton("Jump", true);
            jumpUntil_ = now + settings_.jumpHoldSeconds;
            ++nextHurdle_;
        }
    }
}

} // namespace hr
