#pragma once
// An object of a scene: name, tag, layer, active flag, transform and the components it owns.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Transform.h"

namespace hr {

class Component;
class Scene;

class SceneObject : public Object {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    Scene& scene() const { return scene_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs the creation hooks of components never created yet, then enable or disable hooks.
    void setActive(bool active);
    bool destroyPending() const { return destroyPending_; }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes whenever a component is attached or removed: what binds to the components checks it.
    uint64_t componentsVersion() const { return componentsVersion_; }
    // The contact hooks (kHookTrigger, kHookCollision) some component of this object overrides,
    // enabled or not: what physics must keep working out for it.
    uint8_t contactHooks() const { return contactHooks_; }

    template <class T> T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive descendants are skipped unless asked for.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children())
            if (auto* t = c->sceneObject().template getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> T* getComponentInParent() const {
        for (const Transform* p = &transform_; p; p = p->parent())
            if (auto* t = p->sceneObject().template getComponent<T>()) return t;
        return nullptr;
    }
    Component* getComponentByTypeName(std::string_view typeName) const;

    // Adds a component and, when the object is active, runs its creation and enable hooks at once.
    // (Defined in Component.h, which knows the hooks.)
    template <class T> T* addComponent();
    Component* attach(std::unique_ptr<Component> component, bool runHooks = true);

private:
    friend class Scene;
    friend class Transform;
    void onParentChanged();
    void refreshHierarchyActivity();
    void componentsChanged(); // after one was attached or removed

    Scene& scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool built_ = false; // false while a loader is still filling it in: no hooks yet
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t componentsVersion_ = 1;
    uint8_t contactHooks_ = 0;
};

} // namespace hr
