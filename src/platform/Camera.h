#pragma once
// Camera data for the renderer, the orbit camera that follows a target, and the camera rig's
// brain (a data component the race disables when it hands the view to the chase camera).
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/SceneSystem.h"

namespace hr {

class Scene;

class Camera : public Component {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool isMain = false;

    // The camera the game treats as the main one: the first active, enabled camera marked isMain,
    // else the first on an object tagged "MainCamera". Null when there is neither.
    static Camera* main(const Scene& scene);

    void onCreate() override;
    void onDestroy() override;

    static void reflect(TypeBuilder<Camera>& t);
};

// The scene's cameras in creation order, so finding the main one (asked by every placed hoof
// sound, many times a frame) does not walk every object of the level.
class CameraRegistry : public SceneSystem {
public:
    explicit CameraRegistry(Scene&) {}
    void add(Camera& c) { cameras_.emplace_back(&c); }
    void remove(Camera& c);
    const std::vector<Ref<Camera>>& cameras() const { return cameras_; }

private:
    std::vector<Ref<Camera>> cameras_;
};

// Keeps its object behind and above a target, looking at it. The view turns with the target's
// heading (plus `yawOffset`), eased by `followRate`; the distance scales with distanceMultiplier,
// which controllers raise with speed.
class OrbitCamera : public Component {
public:
    Ref<Transform> target;
    float distance = 8.0f;           // behind the target, horizontally
    float distanceMultiplier = 1.0f; // written at run time
    float height = 3.0f;             // above the target
    float lookHeight = 1.0f;         // aims at this height above the target's origin
    float yawOffset = 0.0f;          // degrees added to the target's heading
    float followRate = 5.0f;         // fraction per second of the heading change followed; 0 snaps

    void setTarget(Transform* t) { target.reset(t); }
    Transform* getTarget() const { return target.get(); }

    void onEnable() override { snapNext_ = true; }
    void onLateFrame() override;

    static void reflect(TypeBuilder<OrbitCamera>& t);

private:
    float heading_ = 0.0f;
    bool snapNext_ = true;
};

// The camera rig's brain: carries no behaviour of its own; the player spawn switches it off.
class CameraRigBrain : public Component {
public:
    static void reflect(TypeBuilder<CameraRigBrain>&) {}
};

} // namespace hr
