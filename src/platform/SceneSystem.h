#pragma once
// A per-scene engine service that joins the frame at fixed points (physics world, animators,
// navigation crowd). Created on first use through Scene::system<S>().
namespace hr {

class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    // After the components' physics ticks: step the world by dt and deliver contact hooks.
    virtual void fixedStep(float /*dt*/) {}
    // Frame step 5: animators advance and fire their events.
    virtual void animate(float /*dt*/) {}
    // Frame step 6: navigation agents advance and write their transforms.
    virtual void navigate(float /*dt*/) {}
};

} // namespace hr
