/*
 * Keeps an object's layer, tag, active flags and component list, and tells the scene or physics
 * when one of them changes. Activity changes flow from setActive or onParentChanged into
 * refreshHierarchyActivity, which recomputes the subtree and hands the scene the objects that
 * flipped. Components enter through attach, which updates the cached hook mask before the scene
 * hears of the newcomer. While built_ is false these paths store state but leave the scene's
 * lookups and the activity refresh alone.
 */
#include "platform/SceneObject.h"

#include "platform/Collider.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"

namespace hr {

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(scene), name_(std::move(name)), transform_(*this) {}

// Components are destroyed here, while the transform and the rest of the object still exist for
// their destructors.
SceneObject::~SceneObject() {
    components_.clear();
}

// Layers are clamped to 0..31, so 40 becomes 31 and -1 becomes 0. The comparison uses the clamped
// value: asking for 40 on layer 31 notifies nobody.
void SceneObject::setLayer(int layer) {
    int was = layer_;
    layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
    if (layer_ == was) return;
    // Physics reads the layer of a collider or a body only when told.
    for (auto& c : components_)
        if (auto* col = dynamic_cast<Collider*>(c.get()))
            col->fieldsChanged();
        else if (auto* rb = dynamic_cast<RigidBody*>(c.get()))
            rb->fieldsChanged();
}

void SceneObject::setTag(std::string t) {
    tag_ = std::move(t);
    if (built_) scene_.lookupsChanged();
}

void SceneObject::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (built_) refreshHierarchyActivity();
}

void SceneObject::onParentChanged() {
    if (built_) refreshHierarchyActivity();
}

void SceneObject::refreshHierarchyActivity() {
    // Recompute the flag for this subtree and tell the scene which objects flipped, in hierarchy order.
    std::vector<SceneObject*> turnedOn, turnedOff;
    bool flipped = false;
    // Activity needs the object's own flag and an active parent. Switching off a parent whose
    // child is already off lists just the parent. Callbacks wait until the walk ends, so they see
    // final flags for the whole subtree.
    auto walk = [&](auto& self, SceneObject& o, bool parentActive) -> void {
        bool now = o.active_ && parentActive;
        if (now != o.activeInHierarchy_) {
            flipped = true;
            if (o.built_) (now ? turnedOn : turnedOff).push_back(&o);
        }
        o.activeInHierarchy_ = now;
        for (Transform* c : o.transform_.children())
            self(self, c->sceneObject(), now);
    };
    Transform* p = transform_.parent();
    walk(walk, *this, p ? p->sceneObject().activeInHierarchy_ : true);
    if (flipped) scene_.lookupsChanged();
    if (!turnedOff.empty()) scene_.activationChanged(turnedOff, false);
    if (!turnedOn.empty()) scene_.activationChanged(turnedOn, true);
}

// Takes ownership and returns a plain pointer. The owner and type are set before
// componentAttached, which may run hooks that rely on them.
Component* SceneObject::attach(std::unique_ptr<Component> component, bool runHooks) {
    Component* c = component.get();
    c->object_ = this;
    if (!c->type_) c->type_ = scene_.engine().registry().find(typeid(*c));
    components_.push_back(std::move(component));
    componentsChanged();
    scene_.componentAttached(*c, runHooks);
    return c;
}

// The mask is rebuilt from scratch, so a removed component's hooks drop out too.
void SceneObject::componentsChanged() {
    ++componentsVersion_;
    if (built_) scene_.lookupsChanged();
    uint8_t hooks = 0;
    for (auto& c : components_)
        hooks |= c->hooks();
    contactHooks_ = hooks & (kHookTrigger | kHookCollision);
}

Component* SceneObject::getComponentByTypeName(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->typeName() == typeName) return c.get();
    return nullptr;
}

} // namespace hr
