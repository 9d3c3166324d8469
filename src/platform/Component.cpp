/*
 * Forwards a component's requests to the scene and engine that own the real state. Services are
 * looked up through the object and its scene on each call, so the component must belong to an
 * object first. Routines and delayed calls are handed to the scene together with this component.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hr {

// The flag is stored even before creation or on an inactive object, but no hook runs then.
// enableCalled_ keeps enable and disable hooks paired.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!created_ || !object_->activeInHierarchy()) return;
    if (enabled && !enableCalled_) {
        scene().enable(*this);
    } else if (!enabled && enableCalled_) {
        // Cleared before the hook, so an onDisable that calls setEnabled(true) can reach
        // scene().enable again.
        enableCalled_ = false;
        onDisable();
    }
}

Engine& Component::engine() const {
    return scene().engine();
}
Clock& Component::clock() const {
    return engine().clock();
}
Input& Component::input() const {
    return engine().input();
}
Prefs& Component::prefs() const {
    return engine().prefs();
}
Random& Component::random() const {
    return engine().random();
}
Log& Component::log() const {
    return engine().log();
}
AdService& Component::ads() const {
    return engine().ads();
}
AppServices& Component::app() const {
    return engine().app();
}
Resources& Component::resources() const {
    return engine().resources();
}
void Component::debugLog(std::string_view line) const {
    engine().log().debug(line);
}

void Component::startRoutine(Routine routine) {
    // A component on an inactive object cannot run routines.
    if (!object_->activeInHierarchy()) return;
    scene().routines().start(this, std::move(routine));
}

// True means only that a registered routine method was found and invoked; a method not marked as a
// routine is refused like an unknown name.
bool Component::startRoutine(std::string_view name) {
    const MethodInfo* m = type_ ? type_->method(name) : nullptr;
    if (!m || !m->routine) {
        debugLog("no routine named '" + std::string(name) + "' on " + std::string(typeName()));
        return false;
    }
    m->invoke(*this, {});
    return true;
}

void Component::stopAllRoutines() {
    scene().routines().stopAll(this);
}

void Component::schedule(std::string_view method, float delay) {
    // The due time is absolute game ticks, and the name is not checked here.
    scene().calls().add(*this, std::string(method), clock().gameTicks() + Clock::toTicks(delay));
}

void Component::reportContentError(const std::string& what) const {
    engine().reportContentError(scene().contentSource() + ": " + what);
}

std::string_view Component::typeName() const {
    return type_ ? std::string_view(type_->name) : "Component";
}

} // namespace hr
