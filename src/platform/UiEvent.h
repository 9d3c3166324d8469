#pragma once
// Bindings from UI events to operations by name, as scene data writes them:
// [{"target": "Canvas/Panel", "component": "GameManager", "method": "ObjectOn", "arg": {"ref":
// "Canvas/Shop"}}] Value events (sliders) also take listeners added at run time, kept apart from the scene's.
#include <functional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace hr {

struct EventBinding {
    Ref<SceneObject> target;
    std::string component;
    std::string method;
    ArgValue arg;
    bool passValue = false; // no "arg" given and the operation takes a float: it gets the event's value
};

void invokeBinding(const EventBinding& b, const ArgValue& value);

class UiEvent {
public:
    std::vector<EventBinding> bindings;
    void invoke() const;
};

class ValueEvent {
public:
    std::vector<EventBinding> bindings;
    int addListener(std::function<void(float)> f);
    void removeListener(int id);
    // Removes the listeners added at run time only; the scene's bindings stay.
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void invoke(float value) const;

private:
    std::vector<std::pair<int, std::function<void(float)>>> listeners_;
    int nextId_ = 1;
};

void readBindings(const Json& j, std::vector<EventBinding>& out, LoadContext& c);

template <> struct FieldCodec<UiEvent> {
    static void read(const Json& j, UiEvent& v, LoadContext& c) { readBindings(j, v.bindings, c); }
    static Json write(const UiEvent&) { return Json::array(); }
    static std::string typeName() { return "event"; }
};
template <> struct FieldCodec<ValueEvent> {
    static void read(const Json& j, ValueEvent& v, LoadContext& c) { readBindings(j, v.bindings, c); }
    static Json write(const ValueEvent&) { return Json::array(); }
    static std::string typeName() { return "value event"; }
};

} // namespace hr
