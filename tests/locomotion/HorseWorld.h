#pragma once
// A real engine with the flat test track loaded and the player's horse template spawned on it,
// the way the race spawns it. Frames run at 1/60 s.
#include <cmath>
#include <memory>
#include <string>

#include "locomotion/GroundDetection.h"
#include "locomotion/MyBaseController.h"
#include "platform/Animator.h"
#include "platform/CharacterMotor.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/PhysicsWorld.h"
#include "platform/Resources.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "support/TestWorld.h"

namespace hr::test {

struct HorseWorld {
    TestWorld w;
    SceneObject* horse = nullptr;
    MyBaseController* ctl = nullptr;
    CharacterMotor* motor = nullptr;
    GroundDetection* probe = nullptr;
    Animator* anim = nullptr;

    // Spawns the horse at `position` with the given heading (degrees of yaw).
    explicit HorseWorld(float heading = 0.0f, glm::vec3 position = glm::vec3(0.0f)) {
        auto scene = w.engine->resources().loadJson("scenes/test/HorseTrack.json");
        auto roots = SceneLoader::buildScene(w.scene(), *scene, "scenes/test/HorseTrack.json");
        w.scene().finishBuild(roots);
        Prefab p = w.engine->resources().loadTemplate("Horse/MyHorse0");
        horse = w.scene().instantiate(p, position, math::fromEuler({0.0f, heading, 0.0f}));
        ctl = horse->getComponent<MyBaseController>();
        motor = horse->getComponent<CharacterMotor>();
        probe = horse->getComponent<GroundDetection>();
        anim = horse->getComponent<Animator>();
    }

    glm::vec3 pos() const { return horse->transform().position(); }
    float heading() const { return horse->transform().eulerAngles().y; }
    glm::vec3 velocity() const { return motor->velocity(); }
    float horizontalSpeed() const {
        glm::vec3 v = velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }
    float forward() const { return anim->getFloat("Forward"); }
    void frames(int n) { w.frames(n); }
    void seconds(double s) { w.runSeconds(s); }
    void hold(const char* button, bool held) { w.input().setButton(button, held); }
    // A one-frame press. Its jump request lives until the next frame tick, so it takes off only if
    // the next frame holds a physics tick; at 60 frames per second one in six does not, and then
    // the tap is simply repeated. Returns false when no take-off came.
    bool tapJump() {
        for (int tries = 0; tries < 3; ++tries) {
            hold("Jump", true);
            w.frames(1);
            hold("Jump", false);
            w.frames(1);
            if (velocity().y > 1.0f) return true;
        }
        return false;
    }
    // Highest root height over `s` seconds.
    float peakOver(double s) {
        float peak = pos().y;
        int n = static_cast<int>(std::lround(s * 60.0));
        for (int i = 0; i < n; ++i) {
            w.frames(1);
            peak = std::max(peak, pos().y);
        }
        return peak;
    }
};

} // namespace hr::test
