#pragma once
// One loaded scene: owns its objects, runs their hooks in the frame's order, and holds the
// per-scene services (routines, scheduled calls, physics, animation, navigation).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/CallScheduler.h"
#include "platform/Math.h"
#include "platform/Prefab.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/SceneSystem.h"

namespace hr {

class Engine;
class ImmediateGui;

class Scene {
public:
    Scene(Engine& engine, std::string name, int index);
    ~Scene();
    Scene(const Scene&) = delete;

    Engine& engine() const { return engine_; }
    const std::string& name() const { return name_; }
    int index() const { return index_; }
    // Where the scene's content came from, to begin its runtime content errors: "scenes/NAME.json",
    // or "scene 'NAME'" for one built in code.
    std::string contentSource() const;

    // A new, empty, active object; hooks of components added to it run as they are added.
    SceneObject& createObject(std::string name, Transform* parent = nullptr);
    // Instantiates a template at its own position and rotation, or at the given ones; runs the
    // creation and enable hooks of the new objects at once. A content error is logged, recorded
    // on the engine and gives nullptr.
    SceneObject* instantiate(const Prefab& prefab, Transform* parent = nullptr);
    SceneObject* instantiate(const Prefab& prefab, glm::vec3 position, glm::quat rotation,
                             Transform* parent = nullptr);
    // Reads a template's description and the assets it names now (while a level loads) rather
    // than at its first instantiate (in a frame). Its mistakes are still each instantiate's to report.
    void prepare(const Prefab& prefab);
    // Deferred to the end of the frame.
    void destroy(SceneObject& obj);
    void destroy(Component& component);

    // Lookups see active objects only, in creation order. `find` also takes a path "A/B/C".
    // The first object with a tag and the first component of a type are remembered until an
    // object or component that could come before it, or it itself, changes (see lookupsChanged):
    // every spawned rival asks for the same track and target, and a scan walks the whole level.
    SceneObject* find(std::string_view nameOrPath) const;
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    template <class T> T* findComponent() const {
        LookupMemo& memo = componentMemo_[std::type_index(typeid(T))];
        if (memo.epoch == lookupEpoch_) return static_cast<T*>(memo.found);
        for (auto& o : objects_)
            if (o->activeInHierarchy() && !o->destroyPending())
                if (auto* c = o->getComponent<T>()) {
                    memo = {lookupEpoch_, static_cast<void*>(c)};
                    return c;
                }
        return nullptr;
    }
    template <class T> std::vector<T*> findComponents() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o->activeInHierarchy() && !o->destroyPending())
                for (auto* c : o->getComponents<T>())
                    out.push_back(c);
        return out;
    }
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    std::vector<SceneObject*> roots() const;

    RoutineScheduler& routines() { return routines_; }
    CallScheduler& calls() { return calls_; }

    template <class S> S& system() {
        auto it = systemIndex_.find(typeid(S));
        if (it != systemIndex_.end()) return static_cast<S&>(*systems_[it->second]);
        systems_.push_back(std::make_unique<S>(*this));
        systemIndex_[typeid(S)] = systems_.size() - 1;
        return static_cast<S&>(*systems_.back());
    }
    template <class S> S* findSystem() const {
        auto it = systemIndex_.find(typeid(S));
        return it == systemIndex_.end() ? nullptr : static_cast<S*>(systems_[it->second].get());
    }

    // Counts for reports and leak checks.
    size_t componentCount() const { return components_.size(); }
    size_t routineCount() const { return routines_.size(); }
    size_t scheduledCallCount() const { return calls_.size(); }

    // ---- used by the loader and the frame loop ----
    SceneObject& createUnbuilt(std::string name, Transform* parent);
    // Marks freshly loaded objects built, then runs all their creation hooks, then all enable hooks.
    void finishBuild(const std::vector<SceneObject*>& roots);
    // Removes objects whose build failed; no hook has run for them.
    void discardUnbuilt(const std::vector<SceneObject*>& roots);
    void runStarts();
    void physicsTick(float dt);
    void frameTick();
    void runDueCalls();
    void animate(float dt);
    void navigate(float dt);
    void lateTick();
    void guiPass(ImmediateGui& gui);
    void flushDestroyed();
    // Disable and destroy hooks of everything, before the scene is dropped.
    void shutdown();

private:
    friend class SceneObject;
    friend class Component;
    void componentAttached(Component& c, bool runHooks);
    void activationChanged(const std::vector<SceneObject*>& changed, bool nowActive);
    void enable(Component& c);
    void queueStart(Component& c);
    void collectSubtree(SceneObject& root, std::vector<SceneObject*>& out) const;
    void removeObjects(SceneObject& root);
    // Forgets every remembered lookup. Called when an object's activity, tag, pending destruction
    // or components change, or objects go away: anything but a new object (which comes after every
    // remembered one in creation order) or what is done to an object still being built (likewise).
    void lookupsChanged() { ++lookupEpoch_; }
    // Drops components from the component list and the hook lists, keeping their order.
    template <class Pred> void forgetComponents(Pred pred);

    Engine& engine_;
    std::string name_;
    int index_;
    // Declaration order is destruction order in reverse: systems outlive the objects whose
    // components unregister from them, routines die before either.
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    std::unordered_map<std::type_index, size_t> systemIndex_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> components_;
    // Subsequences of components_ (same order) for the per-frame hooks, by ComponentHook bit.
    std::vector<Component*> frameList_, lateList_, physicsList_, guiList_;
    std::vector<Component*> startQueue_;
    std::vector<SceneObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    CallScheduler calls_;
    RoutineScheduler routines_;
    bool shutDown_ = false;
    // A remembered lookup holds while its epoch is the scene's; only hits are remembered.
    struct LookupMemo {
        uint64_t epoch = 0;
        void* found = nullptr;
    };
    uint64_t lookupEpoch_ = 1;
    mutable std::unordered_map<std::type_index, LookupMemo> componentMemo_;
    mutable std::map<std::string, LookupMemo, std::less<>> tagMemo_;
};

} // namespace hr
