/*
 * Owns a scene's objects and drives the life cycle of their components. finishBuild() marks a
 * loaded subtree as built and hands its active objects to activationChanged(), which runs
 * onCreate() and onEnable() and queues onStart() for runStarts(). The tick passes walk one list
 * per hook and call only components that have started and are active. destroy() merely queues;
 * flushDestroyed() runs the closing hooks and frees the memory, so raw pointers in the lists stay
 * valid until then. shutdown() runs the closing hooks for the whole scene before the destructor
 * frees the objects.
 */
#include "platform/Scene.h"

#include <algorithm>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/ImmediateGui.h"
#include "platform/LoadError.h"
#include "platform/Registry.h"
#include "platform/SceneLoader.h"

namespace hr {

Scene::Scene(Engine& engine, std::string name, int index)
    : engine_(engine), name_(std::move(name)), index_(index), routines_(engine.clock()) {}

Scene::~Scene() {
    // Closing hooks run first, while the objects they may reach still exist.
    shutdown();
    // Children before parents, so no transform unlinks from a parent already gone.
    while (!objects_.empty())
        objects_.pop_back();
}

std::string Scene::contentSource() const {
    // Index 2 with the name "GamePlay" gives "scenes/GamePlay.json"; a negative index gives "scene
    // 'GamePlay'", since no file name applies.
    return index_ >= 0 ? "scenes/" + name_ + ".json" : "scene '" + name_ + "'";
}

// The object is left unbuilt, so componentAttached() lists its components but holds back their
// hooks until `built_` is set.
SceneObject& Scene::createUnbuilt(std::string name, Transform* parent) {
    objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    SceneObject& o = *objects_.back();
    if (parent) o.transform().setParent(parent, false);
    return o;
}

SceneObject& Scene::createObject(std::string name, Transform* parent) {
    SceneObject& o = createUnbuilt(std::move(name), parent);
    o.built_ = true;
    o.refreshHierarchyActivity();
    return o;
}

// A parent always lands in `out` before its descendants. removeObjects() relies on this when it
// walks the list backwards to delete children first.
void Scene::collectSubtree(SceneObject& root, std::vector<SceneObject*>& out) const {
    out.push_back(&root);
    for (Transform* c : root.transform().children())
        collectSubtree(c->sceneObject(), out);
}

void Scene::finishBuild(const std::vector<SceneObject*>& roots) {
    std::vector<SceneObject*> all;
    for (SceneObject* r : roots)
        collectSubtree(*r, all);
    for (SceneObject* o : all) {
        o->built_ = true;
        o->refreshHierarchyActivity();
    }
    std::vector<SceneObject*> active;
    // Collected in a separate pass after the whole batch is marked built, so the hooks run by
    // activationChanged() find the other roots of the batch built too.
    for (SceneObject* o : all)
        if (o->activeInHierarchy()) active.push_back(o);
    activationChanged(active, true);
}

// The lists hold raw pointers, so this has to run before a component is freed. It also shortens
// them: an entry that a running tick pass has already counted must not be removed, or that pass
// would index past the end.
template <class Pred> void Scene::forgetComponents(Pred pred) {
    for (auto* list : {&components_, &frameList_, &lateList_, &physicsList_, &guiList_})
        list->erase(std::remove_if(list->begin(), list->end(), pred), list->end());
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), pred), startQueue_.end());
}

void Scene::discardUnbuilt(const std::vector<SceneObject*>& roots) {
    for (SceneObject* r : roots) {
        std::vector<SceneObject*> sub;
        collectSubtree(*r, sub);
        // No onDisable() or onDestroy() is called here, because componentAttached() runs no
        // onCreate() or onEnable() on an unbuilt object.
        forgetComponents(
            [&sub](Component* c) { return std::find(sub.begin(), sub.end(), c->object_) != sub.end(); });
        removeObjects(*r);
    }
}

void Scene::componentAttached(Component& c, bool runHooks) {
    components_.push_back(&c);
    if (c.hooks_ & kHookFrame) frameList_.push_back(&c);
    if (c.hooks_ & kHookLateFrame) lateList_.push_back(&c);
    if (c.hooks_ & kHookPhysicsTick) physicsList_.push_back(&c);
    if (c.hooks_ & kHookGui) guiList_.push_back(&c);
    if (!runHooks || !c.object_->built_ || !c.object_->activeInHierarchy()) return;
    c.created_ = true;
    c.onCreate();
    // The activity is tested again because onCreate() may have disabled the component or
    // deactivated its object.
    if (c.enabled_ && c.object_->activeInHierarchy()) enable(c);
}

void Scene::enable(Component& c) {
    // This flag pairs the hooks: the closing paths call onDisable() only where it is set, and
    // clear it first so that a nested change cannot call the hook twice.
    c.enableCalled_ = true;
    c.onEnable();
    queueStart(c);
}

void Scene::queueStart(Component& c) {
    // A component starts once in its life, so enabling it again later queues nothing. Disabling
    // and enabling it before runStarts() still leaves a single entry.
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    startQueue_.push_back(&c);
}

void Scene::activationChanged(const std::vector<SceneObject*>& changed, bool nowActive) {
    // Pointers are gathered before any hook runs, since a hook may attach a component and so grow
    // the vector being walked.
    std::vector<Component*> comps;
    for (SceneObject* o : changed)
        for (auto& c : o->components_)
            comps.push_back(c.get());
    if (nowActive) {
        // All creation hooks first, then the enable hooks, both in hierarchy order.
        for (Component* c : comps)
            if (!c->created_ && c->object_->activeInHierarchy()) {
                c->created_ = true;
                c->onCreate();
            }
        for (Component* c : comps)
            if (c->created_ && c->enabled_ && !c->enableCalled_ && c->object_->activeInHierarchy())
                enable(*c);
    } else {
        for (Component* c : comps) {
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->onDisable();
            }
            // Outside the check above on purpose: a component that was itself disabled also loses
            // its routines when its object goes inactive.
            routines_.stopAll(c);
        }
    }
}

SceneObject* Scene::instantiate(const Prefab& prefab, Transform* parent) {
    if (!prefab) return nullptr;
    SceneObject* o = nullptr;
    try {
        o = SceneLoader::buildTemplate(*this, *prefab.data(), parent, nullptr, nullptr);
    } catch (const LoadError& e) {
        engine_.reportContentError(e.what());
        return nullptr;
    }
    // For an active object onCreate() and onEnable() have run by the time the caller gets the
    // pointer, while onStart() waits for runStarts(). A content error returns null instead, so
    // callers must check.
    finishBuild({o});
    return o;
}

SceneObject* Scene::instantiate(const Prefab& prefab, glm::vec3 position, glm::quat rotation,
                                Transform* parent) {
    if (!prefab) return nullptr;
    SceneObject* o = nullptr;
    try {
        o = SceneLoader::buildTemplate(*this, *prefab.data(), parent, &position, &rotation);
    } catch (const LoadError& e) {
        engine_.reportContentError(e.what());
        return nullptr;
    }
    finishBuild({o});
    return o;
}

void Scene::destroy(SceneObject& obj) {
    // Destroying a child after its parent ends here, as the parent's call marked the whole
    // subtree. A child destroyed first is queued ahead of its parent and is gone before the
    // parent's subtree is collected.
    if (obj.destroyPending_) return;
    std::vector<SceneObject*> sub;
    collectSubtree(obj, sub);
    for (SceneObject* o : sub)
        o->destroyPending_ = true;
    destroyQueue_.push_back(&obj);
}

void Scene::destroy(Component& component) {
    // A second entry for the same component would point to freed memory by the time
    // flushDestroyed() reached it.
    if (std::find(componentDestroyQueue_.begin(), componentDestroyQueue_.end(), &component) ==
        componentDestroyQueue_.end())
        componentDestroyQueue_.push_back(&component);
}

SceneObject* Scene::find(std::string_view nameOrPath) const {
    size_t slash = nameOrPath.find('/');
    // For "Track/Gate/Lamp" the head is "Track" and the transform looks up "Gate/Lamp"; if that
    // fails, the loop goes on to the next root of the same name. Without a slash the head is the
    // whole text and matches at any depth.
    std::string_view head = nameOrPath.substr(0, slash);
    for (auto& o : objects_) {
        if (!o->activeInHierarchy() || o->destroyPending() || o->name() != head) continue;
        if (slash == std::string_view::npos) return o.get();
        if (o->transform().parent()) continue; // a path starts at a root object
        Transform* t = o->transform().find(nameOrPath.substr(slash + 1));
        if (t && t->sceneObject().activeInHierarchy()) return &t->sceneObject();
    }
    return nullptr;
}

SceneObject* Scene::findWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o->activeInHierarchy() && !o->destroyPending() && o->tag() == tag) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (o->activeInHierarchy() && !o->destroyPending() && o->tag() == tag) out.push_back(o.get());
    return out;
}

std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (!o->transform().parent()) out.push_back(o.get());
    return out;
}

void Scene::runStarts() {
    // The size is read on every turn, so a component queued by another's onStart() starts in this
    // same pass.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        // Cleared even when the component is skipped as inactive, so that enable() can queue it
        // again later.
        c->startQueued_ = false;
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->onStart();
    }
    startQueue_.clear();
}

void Scene::physicsTick(float dt) {
    // The count is fixed up front, so a component attached by a hook waits for the next tick.
    // Access is by index because attaching may reallocate the list. The hooks come before the
    // systems, which therefore step with what the hooks have just set.
    size_t n = physicsList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = physicsList_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->onPhysicsTick();
    }
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->fixedStep(dt);
}

void Scene::frameTick() {
    size_t n = frameList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = frameList_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->onFrame();
    }
}

void Scene::runDueCalls() {
    calls_.runDue(engine_.clock().gameTicks(), [this](Component& c, const std::string& method) {
        const TypeInfo* t = c.typeInfo();
        // A method name the component's type cannot invoke is logged at debug level and raises no
        // error.
        if (!t || !t->invoke(c, method))
            engine_.log().debug("scheduled call: " + std::string(c.typeName()) + " has no operation '" +
                                method + "'");
    });
}

void Scene::animate(float dt) {
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->animate(dt);
}

void Scene::navigate(float dt) {
    for (size_t i = 0; i < systems_.size(); ++i)
        systems_[i]->navigate(dt);
}

void Scene::lateTick() {
    size_t n = lateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = lateList_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->onLateFrame();
    }
}

void Scene::guiPass(ImmediateGui& gui) {
    size_t n = guiList_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = guiList_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->onGui(gui);
    }
}

void Scene::removeObjects(SceneObject& root) {
    std::vector<SceneObject*> sub;
    collectSubtree(root, sub);
    root.transform().setParent(nullptr, false);
    // Delete deepest first so every transform still has its parent when it unlinks.
    for (auto it = sub.rbegin(); it != sub.rend(); ++it) {
        SceneObject* o = *it;
        auto pos = std::find_if(objects_.begin(), objects_.end(), [o](auto& p) { return p.get() == o; });
        if (pos != objects_.end()) objects_.erase(pos);
    }
}

void Scene::flushDestroyed() {
    // Closing hooks may destroy more, so the passes repeat until both queues are empty. Each queue
    // is moved into a local first, which keeps such additions out of the vector being walked.
    while (!componentDestroyQueue_.empty() || !destroyQueue_.empty()) {
        auto compQueue = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (Component* c : compQueue) {
            if (c->object_->destroyPending_) continue; // goes with its object below
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                c->onDisable();
            }
            if (c->created_) c->onDestroy();
            // Cancelled after the hooks, so that whatever onDisable() or onDestroy() started or
            // scheduled for this component goes as well.
            routines_.stopAll(c);
            calls_.cancel(c);
            forgetComponents([c](Component* x) { return x == c; });
            // Taken now because the erase below frees `c`.
            SceneObject* owner = c->object_;
            auto& list = owner->components_;
            list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }),
                       list.end());
            owner->componentsChanged();
        }
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (SceneObject* root : queue) {
            std::vector<SceneObject*> sub;
            collectSubtree(*root, sub);
            std::vector<Component*> comps;
            for (SceneObject* o : sub)
                for (auto& c : o->components_)
                    comps.push_back(c.get());
            // All onDisable() calls come before the first onDestroy(), and nothing is freed until
            // both passes are over, so a hook can still reach its siblings in the subtree.
            for (Component* c : comps)
                if (c->enableCalled_) {
                    c->enableCalled_ = false;
                    c->onDisable();
                }
            for (Component* c : comps)
                if (c->created_) c->onDestroy();
            for (Component* c : comps) {
                routines_.stopAll(c);
                calls_.cancel(c);
            }
            forgetComponents([](Component* c) { return c->object_->destroyPending_; });
            removeObjects(*root);
        }
    }
}

void Scene::shutdown() {
    // The destructor calls this again after an explicit shutdown; the flag keeps the closing hooks
    // from running twice.
    if (shutDown_) return;
    shutDown_ = true;
    for (Component* c : components_)
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->onDisable();
        }
    for (Component* c : components_)
        if (c->created_) c->onDestroy();
    for (Component* c : components_) {
        routines_.stopAll(c);
        calls_.cancel(c);
    }
    // Pending starts are dropped, while the objects themselves stay allocated until the
    // destructor.
    startQueue_.clear();
}

} // namespace hr
