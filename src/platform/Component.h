#pragma once
// Base of every behaviour: the hooks the frame loop calls, and access to the engine's services.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Object.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"

namespace hr {

class Collider;
struct Collision;
class ImmediateGui;
class Engine;
class Clock;
class Input;
class Prefs;
class Random;
class Log;
class AdService;
class AppServices;
class Resources;
struct TypeInfo;

// The per-frame hooks a scene calls on every live component. A scene keeps one list per hook of
// the components whose class overrides it, so the frame loop skips the hundreds of props and
// colliders that have nothing to do each frame. The contact hooks are marked too: physics does
// not work out overlaps that no component could hear.
enum ComponentHook : uint8_t {
    kHookFrame = 1,
    kHookLateFrame = 2,
    kHookPhysicsTick = 4,
    kHookGui = 8,
    kHookTrigger = 16,   // trigger entered or left
    kHookCollision = 32, // collision entered
    kAllHooks = 63,
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    // Hooks, all empty by default.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onPhysicsTick() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onGui(ImmediateGui&) {}
    virtual void onDestroy() {}

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

    SceneObject& sceneObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    template <class T> T* getComponent() const { return object_->getComponent<T>(); }
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        return object_->getComponentInChildren<T>(includeInactive);
    }
    template <class T> T* addComponent() { return object_->addComponent<T>(); }

    Scene& scene() const { return object_->scene(); }
    Engine& engine() const;
    Clock& clock() const;
    Input& input() const;
    Prefs& prefs() const;
    Random& random() const;
    Log& log() const;
    AdService& ads() const;
    AppServices& app() const;
    Resources& resources() const;
    void debugLog(std::string_view line) const;
    // A content mistake found while the game runs, said where it came from: the scene file (or
    // the scene, for one built in code) first, then `what` ("FadeOut on 'Blink': ...").
    void reportContentError(const std::string& what) const;

    // Timed routines: the body runs at once up to its first wait.
    void startRoutine(Routine routine);
    // Starts a routine registered under that name; false (and a log line) when there is none.
    bool startRoutine(std::string_view name);
    void stopAllRoutines();
    // Runs the registered operation `method` once after `delay` seconds of game time.
    void schedule(std::string_view method, float delay);

    const TypeInfo* typeInfo() const { return type_; }
    std::string_view typeName() const;

    // Which hooks T overrides (anywhere between Component and T). A member pointer to a hook T
    // inherits unchanged has Component as its class; an override gives the overriding class.
    template <class T> static constexpr uint8_t hooksOf() {
        uint8_t h = 0;
        if (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) h |= kHookFrame;
        if (!std::is_same_v<decltype(&T::onLateFrame), void (Component::*)()>) h |= kHookLateFrame;
        if (!std::is_same_v<decltype(&T::onPhysicsTick), void (Component::*)()>) h |= kHookPhysicsTick;
        if (!std::is_same_v<decltype(&T::onGui), void (Component::*)(ImmediateGui&)>) h |= kHookGui;
        if (!std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(Collider&)>) h |= kHookTrigger;
        if (!std::is_same_v<decltype(&T::onTriggerExit), void (Component::*)(Collider&)>) h |= kHookTrigger;
        if (!std::is_same_v<decltype(&T::onCollisionEnter), void (Component::*)(const Collision&)>)
            h |= kHookCollision;
        return h;
    }
    // Set by whoever creates the component knowing its class; unknown classes get every hook.
    void setHooks(uint8_t hooks) { hooks_ = hooks; }
    uint8_t hooks() const { return hooks_; }

private:
    friend class Scene;
    friend class SceneObject;
    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool enableCalled_ = false; // the enable hook ran and the disable hook has not yet
    bool started_ = false;
    bool startQueued_ = false;
    uint8_t hooks_ = kAllHooks;
};

template <class T> T* SceneObject::addComponent() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    raw->setHooks(Component::hooksOf<T>());
    attach(std::move(owned));
    return raw;
}

} // namespace hr
