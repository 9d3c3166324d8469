#pragma once
// The component registry: for each component type a factory, the fields scene data may set (with
// their defaults) and the operations content may call by name with at most one argument.
// Each class declares its table once, in a static `reflect(TypeBuilder<T>&)`.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Layers.h"
#include "platform/LoadError.h"
#include "platform/Math.h"
#include "platform/Prefab.h"

namespace hr {

class Resources;
class Registry;

using Json = nlohmann::json;

// The argument of an operation called by name.
using ArgValue =
    std::variant<std::monostate, bool, int, float, std::string, Ref<Object>, std::shared_ptr<Asset>>;

enum class ArgKind { None, Bool, Int, Float, String, Object, Asset };

// State of one file being turned into scene objects: where we are (for error messages) and the
// references that resolve once every object of the file exists.
class LoadContext {
public:
    LoadContext(std::string file, Resources* resources, const Registry* registry)
        : file_(std::move(file)), resources_(resources), registry_(registry) {}

    const std::string& file() const { return file_; }
    Resources* resources() const { return resources_; }
    const Registry* registry() const { return registry_; }
    std::string where() const { return path_.to_string().empty() ? "/" : path_.to_string(); }
    [[noreturn]] void fail(const std::string& message) const;
    // Fails on the first key of `j` that is not in `allowed`, naming it.
    void checkKeys(const Json& j, std::initializer_list<const char*> allowed);

    // Keeps the JSON path of the value being read; pops it when it goes out of scope.
    class Scope {
    public:
        Scope(LoadContext& c, const std::string& key) : c_(c) { c_.path_.push_back(key); }
        Scope(LoadContext& c, size_t index) : c_(c) { c_.path_.push_back(std::to_string(index)); }
        ~Scope() { c_.path_.pop_back(); }
        Scope(const Scope&) = delete;

    private:
        LoadContext& c_;
    };

    // `spec` is {"ref": "Root/Child"} or {"ref": id}; `apply` receives the object once all exist.
    void deferReference(const Json& spec, std::function<void(SceneObject&)> apply);
    // The id of an object description, checked (an integer, once per file) before the object exists.
    int64_t checkId(const Json& id);
    // An id already checked by checkId, for the object now made from that description.
    void addId(int64_t id, SceneObject& obj) { ids_[id] = &obj; }
    // The JSON path being read, kept with a value read later (see SceneLoader's prepared form).
    const Json::json_pointer& path() const { return path_; }
    void setPath(Json::json_pointer p) { path_ = std::move(p); }
    void addRoot(SceneObject& obj) { roots_.push_back(&obj); }
    const std::vector<SceneObject*>& roots() const { return roots_; }
    // Resolves every deferred reference; fails with the place of the first that dangles.
    void resolveReferences();
    SceneObject* findByPath(std::string_view path) const;

private:
    struct Pending {
        Json spec;
        Json::json_pointer where;
        std::function<void(SceneObject&)> apply;
    };
    std::string file_;
    Resources* resources_;
    const Registry* registry_;
    Json::json_pointer path_;
    std::vector<Pending> pending_;
    std::unordered_map<int64_t, SceneObject*> ids_;
    std::vector<SceneObject*> roots_;
};

// ---- Field codecs: JSON value <-> C++ field -------------------------------------------------

template <class T, class Enable = void>
struct FieldCodec; // read(const Json&, T&, LoadContext&), write(const T&) -> Json, typeName()

template <class T>
concept HasFieldCodec = requires(const Json& j, T& v, LoadContext& c) {
    FieldCodec<T>::read(j, v, c);
};

template <> struct FieldCodec<bool> {
    static void read(const Json& j, bool& v, LoadContext& c) {
        if (!j.is_boolean()) c.fail("expected a bool");
        v = j.get<bool>();
    }
    static Json write(bool v) { return v; }
    static std::string typeName() { return "bool"; }
};

template <> struct FieldCodec<int> {
    static void read(const Json& j, int& v, LoadContext& c) {
        if (!j.is_number_integer()) c.fail("expected an integer");
        // Unsigned values are compared as such: through int64, 18446744073709551615 reads as -1.
        bool inRange = j.is_number_unsigned()
                           ? j.get<uint64_t>() <= uint64_t(INT32_MAX)
                           : j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX;
        if (!inRange) c.fail("integer out of range: " + j.dump());
        v = static_cast<int>(j.get<int64_t>());
    }
    static Json write(int v) { return v; }
    static std::string typeName() { return "int"; }
};

// A number for a float field: beyond float's range (1e39 would become infinity) or not a number
// at all (a NaN in JSON built in memory) it is refused, so no field starts out infinite.
inline float readFiniteFloat(const Json& j, LoadContext& c, const char* expected) {
    if (!j.is_number()) c.fail(expected);
    const double d = j.get<double>();
    if (!(std::abs(d) <= double(std::numeric_limits<float>::max())))
        c.fail("number out of range for a float: " + j.dump());
    return static_cast<float>(d);
}

template <> struct FieldCodec<float> {
    static void read(const Json& j, float& v, LoadContext& c) {
        v = readFiniteFloat(j, c, "expected a number");
    }
    // The shortest decimal that reads back as the same float: 0.7f lists as 0.7, not 0.699999988.
    static Json write(float v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
    }
    static std::string typeName() { return "float"; }
};

template <> struct FieldCodec<std::string> {
    static void read(const Json& j, std::string& v, LoadContext& c) {
        if (!j.is_string()) c.fail("expected a string");
        v = j.get<std::string>();
    }
    static Json write(const std::string& v) { return v; }
    static std::string typeName() { return "string"; }
};

template <class E> struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void read(const Json& j, E& v, LoadContext& c) {
        if (!j.is_number_integer()) c.fail("expected an integer (enumeration value)");
        int i = 0;
        FieldCodec<int>::read(j, i, c);
        v = static_cast<E>(i);
    }
    static Json write(E v) { return static_cast<int>(v); }
    static std::string typeName() { return "enum"; }
};

template <int N> struct VecCodec {
    using V = glm::vec<N, float, glm::defaultp>;
    // A literal, not built per number read: the level files hold thousands of these.
    static constexpr const char* kExpected = N == 2   ? "expected an array of 2 numbers"
                                             : N == 3 ? "expected an array of 3 numbers"
                                                      : "expected an array of 4 numbers";
    static_assert(N >= 2 && N <= 4);
    static void read(const Json& j, V& v, LoadContext& c) {
        if (!j.is_array() || j.size() != N) c.fail(kExpected);
        for (int i = 0; i < N; ++i)
            v[i] = readFiniteFloat(j[i], c, kExpected);
    }
    static Json write(const V& v) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i)
            a.push_back(FieldCodec<float>::write(v[i]));
        return a;
    }
    static std::string typeName() { return "vec" + std::to_string(N); }
};
template <> struct FieldCodec<glm::vec2> : VecCodec<2> {};
template <> struct FieldCodec<glm::vec3> : VecCodec<3> {};
template <> struct FieldCodec<glm::vec4> : VecCodec<4> {};

// Rotations are written as Euler angles in degrees.
template <> struct FieldCodec<glm::quat> {
    static void read(const Json& j, glm::quat& v, LoadContext& c) {
        glm::vec3 e;
        VecCodec<3>::read(j, e, c);
        v = math::fromEuler(e);
    }
    static Json write(const glm::quat& v) { return VecCodec<3>::write(math::toEuler(v)); }
    static std::string typeName() { return "euler"; }
};

// A list of layers, each a name or a number as an object's "layer" is; a name no layer has, or a
// number past the last layer, is refused. "all" is every layer, the default, and is how it is
// written back: a list of 32 entries told a reader nothing.
template <> struct FieldCodec<LayerMask> {
    static constexpr const char* kAll = "all";
    static void read(const Json& j, LayerMask& v, LoadContext& c) {
        if (j.is_string() && j.get<std::string>() == kAll) {
            v = LayerMask{};
            return;
        }
        if (!j.is_array()) c.fail("expected an array of layers or \"all\"");
        v.bits = 0;
        for (size_t i = 0; i < j.size(); ++i) {
            LoadContext::Scope s(c, i);
            int layer = -1;
            if (j[i].is_string()) {
                layer = Layers::nameToLayer(j[i].get<std::string>());
                if (layer < 0) c.fail("no layer is named '" + j[i].get<std::string>() + "'");
            } else {
                FieldCodec<int>::read(j[i], layer, c);
                if (layer < 0 || layer >= Layers::kCount) c.fail("no layer " + j[i].dump());
            }
            v.bits |= 1u << layer;
        }
    }
    static Json write(const LayerMask& v) {
        if (v == LayerMask{}) return kAll;
        Json a = Json::array();
        for (int l = 0; l < Layers::kCount; ++l)
            if ((v.bits >> l) & 1u)
                a.push_back(Layers::layerToName(l).empty() ? Json(l) : Json(Layers::layerToName(l)));
        return a;
    }
    static std::string typeName() { return "layers"; }
};

template <class U> struct FieldCodec<std::vector<U>> {
    static void read(const Json& j, std::vector<U>& v, LoadContext& c) {
        if (!j.is_array()) c.fail("expected an array");
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            LoadContext::Scope s(c, i);
            FieldCodec<U>::read(j[i], v[i], c);
        }
    }
    static Json write(const std::vector<U>& v) {
        Json a = Json::array();
        for (auto& x : v)
            a.push_back(FieldCodec<U>::write(x));
        return a;
    }
    static std::string typeName() { return "list of " + FieldCodec<U>::typeName(); }
};

// References to objects of the same file: an object, its transform or one of its components.
template <class U> struct FieldCodec<Ref<U>> {
    static void read(const Json& j, Ref<U>& v, LoadContext& c) {
        v.reset();
        if (j.is_null()) return;
        Ref<U>* target = &v;
        LoadContext* ctx = &c;
        c.deferReference(j, [target, ctx](SceneObject& obj) {
            (void)ctx; // only a component reference can fail
            if constexpr (std::is_same_v<U, SceneObject> || std::is_same_v<U, Object>) {
                target->reset(&obj);
            } else if constexpr (std::is_same_v<U, Transform>) {
                target->reset(&obj.transform());
            } else {
                U* comp = obj.template getComponent<U>();
                if (!comp) ctx->fail("object '" + obj.name() + "' has no component of the field's type");
                target->reset(comp);
            }
        });
    }
    static Json write(const Ref<U>&) { return nullptr; }
    static std::string typeName() { return "reference"; }
};

// Object templates by resource path: {"template": "Env/Env1_10"}.
template <> struct FieldCodec<Prefab> {
    static void read(const Json& j, Prefab& v, LoadContext& c);
    static Json write(const Prefab& v) { return v ? Json{{"template", v.path()}} : Json(nullptr); }
    static std::string typeName() { return "template"; }
};

// Loaded assets by resource path: {"clip": "sounds/jump"}, {"material": "Materials/Grass"}, ...
// An asset type declares `static constexpr const char* kKey` and
// `static std::shared_ptr<T> load(Resources&, const std::string& path)`.
template <class A> struct FieldCodec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static void read(const Json& j, std::shared_ptr<A>& v, LoadContext& c) {
        v.reset();
        if (j.is_null()) return;
        if (!j.is_object() || !j.contains(A::kKey) || !j[A::kKey].is_string())
            c.fail(std::string("expected {\"") + A::kKey + "\": \"resource path\"}");
        try {
            v = A::load(*c.resources(), j[A::kKey].template get<std::string>());
        } catch (const LoadError& e) {
            c.fail(e.what());
        }
    }
    static Json write(const std::shared_ptr<A>& v) {
        return v ? Json{{A::kKey, v->resourcePath()}} : Json(nullptr);
    }
    static std::string typeName() { return A::kKey; }
};

// Whether a field's value read from scene data depends on that data alone, so that a template can
// read it once for all its instances. References resolve against each instance's own objects, and a
// template named by a field may name the template holding it, so neither is.
template <class F, class Enable = void> struct ReadOnce : std::false_type {};
template <class F>
struct ReadOnce<F, std::enable_if_t<std::is_arithmetic_v<F> || std::is_enum_v<F>>> : std::true_type {};
template <> struct ReadOnce<std::string> : std::true_type {};
template <> struct ReadOnce<glm::vec2> : std::true_type {};
template <> struct ReadOnce<glm::vec3> : std::true_type {};
template <> struct ReadOnce<glm::vec4> : std::true_type {};
template <> struct ReadOnce<glm::quat> : std::true_type {};
template <> struct ReadOnce<LayerMask> : std::true_type {};
// Assets are cached by Resources: reading the path again gives the same one.
template <class A>
struct ReadOnce<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> : std::true_type {};
template <class U> struct ReadOnce<std::vector<U>> : ReadOnce<U> {};

// A field's value as read from scene data, set on each new component of the type it was read for.
class FieldValue {
public:
    virtual ~FieldValue() = default;
    virtual void apply(Component& c) const = 0;
};

// Plain records inside components (no component themselves): `static void reflect(StructBuilder<T>&)`.
template <class S> class StructBuilder {
public:
    struct Member {
        std::string name;
        std::function<void(S&, const Json&, LoadContext&)> read;
        std::function<Json(const S&)> write;
    };
    template <class F> StructBuilder& field(std::string name, F S::*m) {
        members.push_back({name,
                           [m](S& s, const Json& j, LoadContext& c) { FieldCodec<F>::read(j, s.*m, c); },
                           [m](const S& s) { return FieldCodec<F>::write(s.*m); }});
        readOnce = readOnce && ReadOnce<F>::value;
        return *this;
    }
    std::vector<Member> members;
    bool readOnce = true; // every member is ReadOnce
};

template <class S>
concept ReflectedStruct = requires(StructBuilder<S>& b) {
    S::reflect(b);
}
&&!std::is_base_of_v<Component, S>;

template <ReflectedStruct S> struct FieldCodec<S> {
    static const StructBuilder<S>& table() {
        static const StructBuilder<S> b = [] {
            StructBuilder<S> t;
            S::reflect(t);
            return t;
        }();
        return b;
    }
    static void read(const Json& j, S& v, LoadContext& c) {
        if (!j.is_object()) c.fail("expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            LoadContext::Scope s(c, it.key());
            bool found = false;
            for (auto& m : table().members)
                if (m.name == it.key()) {
                    m.read(v, it.value(), c);
                    found = true;
                    break;
                }
            if (!found) c.fail("unknown field '" + it.key() + "'");
        }
    }
    static Json write(const S& v) {
        Json o = Json::object();
        for (auto& m : table().members)
            o[m.name] = m.write(v);
        return o;
    }
    static std::string typeName() { return "record"; }
};

// A list of records whose members are all ReadOnce is too: its codec makes every record afresh.
template <class F> struct RecordList : std::false_type {};
template <ReflectedStruct S> struct RecordList<std::vector<S>> : std::true_type {
    static bool readOnce() { return FieldCodec<S>::table().readOnce; }
};

// ---- Operation arguments ----------------------------------------------------------------------

template <class A, class Enable = void> struct ArgCodec;

template <> struct ArgCodec<bool> {
    static constexpr ArgKind kind = ArgKind::Bool;
    static bool from(const ArgValue& v) {
        if (auto* b = std::get_if<bool>(&v)) return *b;
        if (auto* i = std::get_if<int>(&v)) return *i != 0;
        return false;
    }
};
template <> struct ArgCodec<int> {
    static constexpr ArgKind kind = ArgKind::Int;
    static int from(const ArgValue& v) {
        if (auto* i = std::get_if<int>(&v)) return *i;
        if (auto* f = std::get_if<float>(&v)) {
            // Truncated like a cast, but kept inside int's range (a cast outside it is undefined):
            // a slider with a huge range may pass its value to an int operation. NaN gives 0.
            if (!(*f == *f)) return 0;
            if (*f >= 2147483648.0f) return std::numeric_limits<int>::max();
            if (*f <= -2147483648.0f) return std::numeric_limits<int>::min();
            return static_cast<int>(*f);
        }
        if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
        return 0;
    }
};
template <> struct ArgCodec<float> {
    static constexpr ArgKind kind = ArgKind::Float;
    static float from(const ArgValue& v) {
        if (auto* f = std::get_if<float>(&v)) return *f;
        if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
        return 0.0f;
    }
};
template <> struct ArgCodec<std::string> {
    static constexpr ArgKind kind = ArgKind::String;
    static std::string from(const ArgValue& v) {
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        return {};
    }
};
template <class U> struct ArgCodec<U*, std::enable_if_t<std::is_base_of_v<Object, U>>> {
    static constexpr ArgKind kind = ArgKind::Object;
    static U* from(const ArgValue& v) {
        auto* r = std::get_if<Ref<Object>>(&v);
        if (!r || !*r) return nullptr;
        if constexpr (std::is_same_v<U, Transform>) {
            if (auto* o = dynamic_cast<SceneObject*>(r->get())) return &o->transform();
        } else if constexpr (std::is_base_of_v<Component, U>) {
            if (auto* o = dynamic_cast<SceneObject*>(r->get())) return o->getComponent<U>();
        }
        return dynamic_cast<U*>(r->get());
    }
};
template <class A> struct ArgCodec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static constexpr ArgKind kind = ArgKind::Asset;
    static std::shared_ptr<A> from(const ArgValue& v) {
        auto* a = std::get_if<std::shared_ptr<Asset>>(&v);
        return a ? std::dynamic_pointer_cast<A>(*a) : nullptr;
    }
};

// Reads the argument of a binding from scene data, checked against the operation's kind.
// Object arguments are references and resolve with the rest of the file.
void readArgValue(const Json& j, ArgKind kind, ArgValue& out, LoadContext& c);
std::string argKindName(ArgKind k);

// ---- Type tables --------------------------------------------------------------------------------

// The lower bound of a field checked by the loader (see TypeBuilder::field).
template <class F> struct Above { F limit; };

struct FieldInfo {
    std::string name;
    std::string type;
    std::function<void(Component&, const Json&, LoadContext&)> read;
    std::function<Json(const Component&)> write;
    // Reads the value once, for many components; empty where it must be read for each (ReadOnce).
    std::function<std::unique_ptr<FieldValue>(const Json&, LoadContext&)> prepare = nullptr;
};

struct MethodInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    bool routine = false;
    // A call is one plain function taking the member pointer stored beside it, no std::function:
    // animation events and scene bindings call operations during the frame.
    using Thunk = void (*)(const MethodInfo&, Component&, const ArgValue&);
    Thunk thunk = nullptr;
    alignas(void*) unsigned char member[2 * sizeof(void*)] = {};

    void invoke(Component& target, const ArgValue& v) const { thunk(*this, target, v); }
    template <class F> F memberAs() const {
        static_assert(sizeof(F) <= sizeof member && std::is_trivially_copyable_v<F>);
        F f;
        std::memcpy(&f, member, sizeof f);
        return f;
    }
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    const FieldInfo* field(std::string_view n) const;
    const MethodInfo* method(std::string_view n) const;
    // Calls the operation by name; false when this type has none of that name.
    bool invoke(Component& target, std::string_view name, const ArgValue& arg = {}) const;
};

template <class T> class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class C, class F> TypeBuilder& field(std::string name, F C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        static_assert(HasFieldCodec<F>, "no FieldCodec for this field type");
        info_.fields.push_back({name, FieldCodec<F>::typeName(),
                                [member](Component& c, const Json& j, LoadContext& ctx) {
                                    FieldCodec<F>::read(j, static_cast<T&>(c).*member, ctx);
                                },
                                [member](const Component& c) {
                                    return FieldCodec<F>::write(static_cast<const T&>(c).*member);
                                }});
        // Every codec of a ReadOnce type overwrites the whole field, so a value read into a fresh F
        // is the value the component would have read itself.
        bool readOnce = ReadOnce<F>::value;
        if constexpr (RecordList<F>::value) readOnce = RecordList<F>::readOnce();
        if constexpr (ReadOnce<F>::value || RecordList<F>::value)
            if (readOnce)
                info_.fields.back().prepare = [member](const Json& j, LoadContext& ctx) {
                    auto v = std::make_unique<Value<F, C>>(member);
                    FieldCodec<F>::read(j, v->value, ctx);
                    return std::unique_ptr<FieldValue>(std::move(v));
                };
        return *this;
    }

    // A field that must stay above `limit`: a divisor such as a cruising speed the animation divides
    // by. Scene data giving less is a content error naming the file and the field.
    template <class C, class F> TypeBuilder& field(std::string name, F C::*member, Above<F> rule) {
        field(name, member);
        auto check = [rule](const F& v, const Json& j, LoadContext& ctx) {
            if (!(v > rule.limit))
                ctx.fail("must be above " + FieldCodec<F>::write(rule.limit).dump() + ", got " + j.dump());
        };
        FieldInfo& f = info_.fields.back();
        f.read = [read = std::move(f.read), member, check](Component& c, const Json& j, LoadContext& ctx) {
            read(c, j, ctx);
            check(static_cast<T&>(c).*member, j, ctx);
        };
        if (f.prepare)
            f.prepare = [prepare = std::move(f.prepare), check](const Json& j, LoadContext& ctx) {
                auto v = prepare(j, ctx);
                check(static_cast<const Value<F, C>&>(*v).value, j, ctx);
                return v;
            };
        return *this;
    }

    // A field whose component must hear of a change made through the registry: `changed` is
    // called after each read (physics reads a collider's fields only when told).
    template <class C, class F, class D>
    TypeBuilder& field(std::string name, F C::*member, void (D::*changed)()) {
        static_assert(std::is_base_of_v<D, T>);
        field(name, member);
        FieldInfo& f = info_.fields.back();
        f.read = [read = std::move(f.read), changed](Component& c, const Json& j, LoadContext& ctx) {
            read(c, j, ctx);
            (static_cast<T&>(c).*changed)();
        };
        // A value read once is set on each instance the same way: then the component hears of it.
        if (f.prepare)
            f.prepare = [prepare = std::move(f.prepare), changed](const Json& j, LoadContext& ctx) {
                return std::unique_ptr<FieldValue>(std::make_unique<Notified<D>>(prepare(j, ctx), changed));
            };
        return *this;
    }

    // Operations with no argument or one; a returned Routine is started on the component.
    template <class C, class R> TypeBuilder& method(std::string name, R (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        using F = R (C::*)();
        add(std::move(name), ArgKind::None, std::is_same_v<R, Routine>, fn,
            [](const MethodInfo& m, Component& c, const ArgValue&) {
                F f = m.memberAs<F>();
                if constexpr (std::is_same_v<R, Routine>)
                    c.startRoutine((static_cast<T&>(c).*f)());
                else
                    (void)(static_cast<T&>(c).*f)();
            });
        return *this;
    }
    template <class C, class R, class A> TypeBuilder& method(std::string name, R (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        using D = std::remove_cvref_t<A>;
        using F = R (C::*)(A);
        add(std::move(name), ArgCodec<D>::kind, std::is_same_v<R, Routine>, fn,
            [](const MethodInfo& m, Component& c, const ArgValue& v) {
                F f = m.memberAs<F>();
                if constexpr (std::is_same_v<R, Routine>)
                    c.startRoutine((static_cast<T&>(c).*f)(ArgCodec<D>::from(v)));
                else
                    (void)(static_cast<T&>(c).*f)(ArgCodec<D>::from(v));
            });
        return *this;
    }

    // Const operations (queries such as GetHeight): content may call them; the result is unused.
    template <class C, class R> TypeBuilder& method(std::string name, R (C::*fn)() const) {
        static_assert(std::is_base_of_v<C, T>);
        using F = R (C::*)() const;
        add(std::move(name), ArgKind::None, false, fn,
            [](const MethodInfo& m, Component& c, const ArgValue&) {
                (void)(static_cast<const T&>(c).*m.memberAs<F>())();
            });
        return *this;
    }
    template <class C, class R, class A> TypeBuilder& method(std::string name, R (C::*fn)(A) const) {
        static_assert(std::is_base_of_v<C, T>);
        using D = std::remove_cvref_t<A>;
        using F = R (C::*)(A) const;
        add(std::move(name), ArgCodec<D>::kind, false, fn,
            [](const MethodInfo& m, Component& c, const ArgValue& v) {
                (void)(static_cast<const T&>(c).*m.memberAs<F>())(ArgCodec<D>::from(v));
            });
        return *this;
    }

private:
    template <class F, class C> struct Value : FieldValue {
        explicit Value(F C::*m) : member(m) {}
        F C::*member;
        F value{};
        void apply(Component& c) const override { static_cast<T&>(c).*member = value; }
    };
    template <class D> struct Notified : FieldValue {
        Notified(std::unique_ptr<FieldValue> v, void (D::*c)()) : value(std::move(v)), changed(c) {}
        std::unique_ptr<FieldValue> value;
        void (D::*changed)();
        void apply(Component& c) const override {
            value->apply(c);
            (static_cast<T&>(c).*changed)();
        }
    };
    template <class F> void add(std::string name, ArgKind kind, bool routine, F fn, MethodInfo::Thunk thunk) {
        static_assert(sizeof(F) <= sizeof(MethodInfo::member) && std::is_trivially_copyable_v<F>);
        MethodInfo m;
        m.name = std::move(name);
        m.arg = kind;
        m.routine = routine;
        m.thunk = thunk;
        std::memcpy(m.member, &fn, sizeof fn);
        info_.methods.push_back(std::move(m));
    }
    TypeInfo& info_;
};

class Registry {
public:
    template <class T> TypeBuilder<T> add(std::string name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        info->type = typeid(T);
        info->create = [] {
            auto c = std::make_unique<T>();
            c->setHooks(Component::hooksOf<T>());
            return std::unique_ptr<Component>(std::move(c));
        };
        TypeInfo* raw = info.get();
        byType_[typeid(T)] = raw;
        byName_[name] = std::move(info);
        TypeBuilder<T> b(*raw);
        if constexpr (requires { T::reflect(b); }) T::reflect(b);
        return b;
    }
    // Asset kinds that scene data may pass as operation arguments ({"animator": "animators/Horse"});
    // every engine built on this registry hands them to its Resources.
    using AssetKindLoader = std::function<std::shared_ptr<Asset>(Resources&, const std::string& path)>;
    template <class A> void addAssetKind() {
        assetKinds_[A::kKey] = [](Resources& r, const std::string& path) -> std::shared_ptr<Asset> {
            return A::load(r, path);
        };
    }
    const std::map<std::string, AssetKindLoader, std::less<>>& assetKinds() const { return assetKinds_; }

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    std::vector<const TypeInfo*> all() const;
    // Creates a registered component by type name; nullptr when unknown.
    std::unique_ptr<Component> create(std::string_view name) const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::unordered_map<std::type_index, const TypeInfo*> byType_;
    std::map<std::string, AssetKindLoader, std::less<>> assetKinds_;
};

} // namespace hr
