/*
 * Runs the operations that scene data binds to UI events, and reads those bindings from JSON.
 * readBindings checks component and method names against the registry while loading and defers the
 * target lookup until objects can be resolved. At run time invokeBinding finds the component on
 * the target again by type name and calls the method by name. Both event classes walk a copy of
 * their bindings, since a handler may change what they belong to.
 */
#include "platform/UiEvent.h"

#include "platform/Engine.h"
#include "platform/Scene.h"

namespace hr {

void invokeBinding(const EventBinding& b, const ArgValue& value) {
    SceneObject* target = b.target.get();
    if (!target) return;
    Component* comp = target->getComponentByTypeName(b.component);
    Engine& engine = target->scene().engine();
    if (!comp) {
        engine.log().debug("binding: '" + target->name() + "' has no " + b.component);
        return;
    }
    // A binding flagged passValue receives the event's own value; the others receive the argument
    // stored at load.
    if (!comp->typeInfo()->invoke(*comp, b.method, b.passValue ? value : b.arg))
        engine.log().debug("binding: " + b.component + " has no operation '" + b.method + "'");
}

void UiEvent::invoke() const {
    auto copy = bindings; // a handler may replace the scene
    for (auto& b : copy)
        invokeBinding(b, {});
}

// Ids count up from 1 and are not reused after a removal, so an old id can't remove a newer
// listener.
int ValueEvent::addListener(std::function<void(float)> f) {
    listeners_.push_back({nextId_, std::move(f)});
    return nextId_++;
}

void ValueEvent::removeListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
}

void ValueEvent::invoke(float value) const {
    auto copy = bindings;
    for (auto& b : copy)
        invokeBinding(b, value);
    // Copied after the bindings have run, so a listener added by a binding hears this value, while
    // one added by another listener waits for the next.
    auto ls = listeners_;
    for (auto& [id, f] : ls)
        f(value);
}

// Replaces what out held. The deferred lookups keep pointers to its elements and to c, so neither
// may move or go away until the references are resolved.
void readBindings(const Json& j, std::vector<EventBinding>& out, LoadContext& c) {
    if (!j.is_array()) c.fail("expected a list of bindings {target, component, method, arg}");
    out.clear();
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        LoadContext::Scope si(c, i);
        const Json& b = j[i];
        if (!b.is_object()) c.fail("expected a binding {target, component, method, arg}");
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "method" &&
                it.key() != "arg") {
                LoadContext::Scope s(c, it.key());
                c.fail("unknown key '" + it.key() + "'");
            }
        EventBinding& e = out[i];
        for (const char* k : {"target", "component", "method"})
            if (!b.contains(k)) c.fail(std::string("a binding needs \"") + k + "\"");
        {
            LoadContext::Scope s(c, "component");
            FieldCodec<std::string>::read(b["component"], e.component, c);
        }
        const TypeInfo* type = c.registry()->find(e.component);
        if (!type) {
            LoadContext::Scope s(c, "component");
            c.fail("unknown component type '" + e.component + "'");
        }
        const MethodInfo* m = nullptr;
        {
            LoadContext::Scope s(c, "method");
            FieldCodec<std::string>::read(b["method"], e.method, c);
            m = type->method(e.method);
            if (!m) c.fail(e.component + " has no operation '" + e.method + "'");
        }
        {
            LoadContext::Scope s(c, "target");
            // A plain string is shorthand: "Canvas/Panel" becomes {"ref": "Canvas/Panel"}.
            Json spec = b["target"].is_string() ? Json{{"ref", b["target"]}} : b["target"];
            EventBinding* target = &e;
            std::string comp = e.component;
            LoadContext* ctx = &c;
            c.deferReference(spec, [target, comp, ctx](SceneObject& obj) {
                if (!obj.getComponentByTypeName(comp))
                    ctx->fail("object '" + obj.name() + "' has no " + comp);
                target->target.reset(&obj);
            });
        }
        if (b.contains("arg")) {
            LoadContext::Scope s(c, "arg");
            if (m->arg == ArgKind::None) c.fail(e.method + " takes no argument");
            readArgValue(b["arg"], m->arg, e.arg, c);
        } else {
            // Without an argument, a float operation takes the event's value; other kinds keep the
            // default arg.
            e.passValue = m->arg == ArgKind::Float;
        }
    }
}

} // namespace hr
