/*
 * Turns JSON scene data into component values and looks up component types and their operations by
 * name. A LoadContext carries the current JSON path through the readers, so that a failure can say
 * where it happened. References can't be set while objects are still being made, so they queue up
 * in the context. resolveReferences then runs once the roots and ids are registered. The type
 * tables are plain lookups that return borrowed pointers.
 */
#include "platform/Registry.h"

#include "platform/Resources.h"

namespace hr {

void LoadContext::fail(const std::string& message) const {
    throw LoadError(file_ + ": " + where() + ": " + message);
}

// A null `j` has no keys and passes. The Scope makes the error point at the key itself: a stray
// "colour" inside /objects/0 is reported at /objects/0/colour.
void LoadContext::checkKeys(const Json& j, std::initializer_list<const char*> allowed) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed)
            if (it.key() == a) ok = true;
        if (!ok) {
            Scope s(*this, it.key());
            fail("unknown key '" + it.key() + "'");
        }
    }
}

// The shape is checked now, the target only in resolveReferences. Whatever `apply` captures must
// therefore stay alive and in place until then.
void LoadContext::deferReference(const Json& spec, std::function<void(SceneObject&)> apply) {
    if (!spec.is_object() || !spec.contains("ref") || spec.size() != 1 ||
        !(spec["ref"].is_string() || spec["ref"].is_number_integer()))
        fail("expected a reference {\"ref\": \"Object/Path\"} or {\"ref\": id}");
    pending_.push_back({spec["ref"], path_, std::move(apply)});
}

// Reserves the id with a null object, which is how a second use is noticed. addId must fill the
// entry before resolveReferences, which dereferences it.
int64_t LoadContext::checkId(const Json& id) {
    if (!id.is_number_integer()) fail("expected an integer id");
    if (!ids_.emplace(id.get<int64_t>(), nullptr).second) fail("duplicate id " + id.dump());
    return id.get<int64_t>();
}

// Splits at the first slash: "Car/Body/Wheel" looks for a root "Car", then "Body/Wheel" below it.
// When roots share a name, one lacking the child is passed over and the next is tried.
SceneObject* LoadContext::findByPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (SceneObject* r : roots_) {
        if (r->name() != head) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->sceneObject();
    }
    return nullptr;
}

void LoadContext::resolveReferences() {
    // Taken out first, so an `apply` that defers another reference can't disturb this loop; such a
    // reference waits for the next call.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& p : pending) {
        // Errors raised here or inside `apply` then name the place where the reference was
        // written.
        path_ = p.where;
        SceneObject* obj = nullptr;
        if (p.spec.is_string()) {
            obj = findByPath(p.spec.get<std::string>());
            if (!obj) fail("reference to '" + p.spec.get<std::string>() + "' names no object in this file");
        } else {
            auto it = ids_.find(p.spec.get<int64_t>());
            if (it == ids_.end()) fail("reference to id " + p.spec.dump() + " names no object in this file");
            obj = it->second;
        }
        p.apply(*obj);
    }
    path_ = Json::json_pointer();
}

void FieldCodec<Prefab>::read(const Json& j, Prefab& v, LoadContext& c) {
    v = Prefab();
    if (j.is_null()) return;
    if (!j.is_object() || !j.contains("template") || !j["template"].is_string())
        c.fail("expected {\"template\": \"resource path\"}");
    try {
        v = c.resources()->loadTemplate(j["template"].get<std::string>());
    } catch (const LoadError& e) {
        // Fails again through the context, putting the referring file and path in front of the
        // template's own error.
        c.fail(e.what());
    }
}

std::string argKindName(ArgKind k) {
    switch (k) {
    case ArgKind::None:
        return "none";
    case ArgKind::Bool:
        return "bool";
    case ArgKind::Int:
        return "int";
    case ArgKind::Float:
        return "float";
    case ArgKind::String:
        return "string";
    case ArgKind::Object:
        return "object";
    case ArgKind::Asset:
        return "asset";
    }
    return "?";
}

// `kind` decides which alternative `out` holds, and None ignores `j`. Scalars go through a local
// first, so a failed read leaves `out` as it was.
void readArgValue(const Json& j, ArgKind kind, ArgValue& out, LoadContext& c) {
    switch (kind) {
    case ArgKind::None:
        out = std::monostate{};
        return;
    case ArgKind::Bool: {
        bool b = false;
        FieldCodec<bool>::read(j, b, c);
        out = b;
        return;
    }
    case ArgKind::Int: {
        int i = 0;
        FieldCodec<int>::read(j, i, c);
        out = i;
        return;
    }
    case ArgKind::Float: {
        float f = 0;
        FieldCodec<float>::read(j, f, c);
        out = f;
        return;
    }
    case ArgKind::String: {
        std::string s;
        FieldCodec<std::string>::read(j, s, c);
        out = s;
        return;
    }
    case ArgKind::Object: {
        out = Ref<Object>();
        if (j.is_null()) return;
        // `out` must not move before resolveReferences: growing a vector that holds it would leave
        // this pointer dangling.
        ArgValue* target = &out;
        c.deferReference(j, [target](SceneObject& obj) { *target = Ref<Object>(&obj); });
        return;
    }
    case ArgKind::Asset: {
        // Asset arguments name their kind the way fields do: {"clip": "sounds/jump"}.
        if (!j.is_object() || j.size() != 1 || !j.begin().value().is_string())
            c.fail("expected {\"kind\": \"resource path\"}");
        try {
            // The single key picks the loader, the value is the path. Unlike an object argument,
            // null is refused above.
            out = c.resources()->loadAsset(j.begin().key(), j.begin().value().get<std::string>());
        } catch (const LoadError& e) {
            c.fail(e.what());
        }
        return;
    }
    }
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

// False means only that the name is unknown. A mismatched argument is converted by ArgCodec, so a
// string passed to an int operation arrives as 0. `target` must really be of this type, because
// the thunk casts without checking.
bool TypeInfo::invoke(Component& target, std::string_view n, const ArgValue& arg) const {
    const MethodInfo* m = method(n);
    if (!m) return false;
    m->invoke(target, arg);
    return true;
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

// Matches the exact registered type; a base class doesn't find its derived ones.
const TypeInfo* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Sorted by name, since byName_ is an ordered map.
std::vector<const TypeInfo*> Registry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : byName_)
        out.push_back(t.get());
    return out;
}

std::unique_ptr<Component> Registry::create(std::string_view name) const {
    const TypeInfo* t = find(name);
    return t ? t->create() : nullptr;
}

} // namespace hr
