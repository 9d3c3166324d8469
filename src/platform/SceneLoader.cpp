#include "platform/SceneLoader.h"

#include <variant>

#include "platform/Engine.h"
#include "platform/Layers.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hr {

using Json = nlohmann::json;

// The steps that make the objects of a description, in the order reading its JSON made them:
// each object, then its own settings, then its components with their fields, then its children.
namespace step {
struct NewObject {
    std::string name;
    int parent; // index of an object made before, or -1 for a root
};
struct Id {
    int64_t id;
};
struct Tag {
    std::string tag;
};
struct Layer {
    int layer;
};
struct Active {
    bool active;
};
struct Position {
    glm::vec3 position;
};
struct Rotation {
    glm::quat rotation;
};
struct Scale {
    glm::vec3 scale;
};
struct NewComponent {
    const TypeInfo* type;
};
struct Enabled {
    bool enabled;
};
// A field whose value was converted once.
struct Set {
    std::unique_ptr<FieldValue> value;
};
// A field read from its JSON for each instance (references, bindings), at the path it was found.
struct Read {
    const FieldInfo* field;
    const Json* value;
    Json::json_pointer where;
};
// The description's first mistake: the steps before it still run, as reading did before, so a
// mistake of a field read per instance that comes earlier in the file is the one reported.
struct Fail {
    std::string message;
};
} // namespace step

struct PreparedObjects {
    using Step = std::variant<step::NewObject, step::Id, step::Tag, step::Layer, step::Active, step::Position,
                              step::Rotation, step::Scale, step::NewComponent, step::Enabled, step::Set,
                              step::Read, step::Fail>;
    std::vector<Step> steps;
    int objects = 0;
};

namespace {

constexpr int kMaxNesting = 100;

// Objects built so far, removed again if the file turns out to be bad. Every root object made
// since the guard was set counts, including one whose own description failed half-way: it was
// already created, and a template instantiated into a running scene must not leave it behind.
struct BuildGuard {
    Scene& scene;
    std::vector<SceneObject*> roots;
    bool committed = false;
    size_t firstNew = scene.objects().size();
    ~BuildGuard() {
        if (committed) return;
        std::vector<SceneObject*> made;
        for (size_t i = firstNew; i < scene.objects().size(); ++i)
            if (!scene.objects()[i]->transform().parent()) made.push_back(scene.objects()[i].get());
        scene.discardUnbuilt(made);
    }
};

// Reads object descriptions into steps, checking everything but references (which need the
// objects) and the fields read per instance.
class Preparer {
public:
    Preparer(PreparedObjects& out, LoadContext& ctx) : out_(out), ctx_(ctx) {}

    // Reads `read` and keeps its first mistake as the last step.
    template <class F> void guarded(F&& read) {
        try {
            read();
        } catch (const LoadError& e) {
            out_.steps.emplace_back(step::Fail{e.what()});
        }
    }

    void object(const Json& j, int parent, int level) {
        if (!j.is_object()) ctx_.fail("expected an object description");
        // Each level of children is a level of recursion here: a file nested absurdly deep must be
        // refused, not run the stack out. The game's content nests fewer than ten levels.
        if (level >= kMaxNesting)
            ctx_.fail("objects nest deeper than " + std::to_string(kMaxNesting) + " levels");
        const Json *name = nullptr, *id = nullptr, *tag = nullptr, *layer = nullptr, *active = nullptr,
                   *transform = nullptr, *components = nullptr, *children = nullptr;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const Json* v = &it.value();
            if (key == "name")
                name = v;
            else if (key == "id")
                id = v;
            else if (key == "tag")
                tag = v;
            else if (key == "layer")
                layer = v;
            else if (key == "active")
                active = v;
            else if (key == "transform")
                transform = v;
            else if (key == "components")
                components = v;
            else if (key == "children")
                children = v;
            else {
                LoadContext::Scope s(ctx_, key);
                ctx_.fail("unknown key '" + key + "'");
            }
        }
        std::string objectName = "Object";
        if (name) {
            LoadContext::Scope s(ctx_, "name");
            FieldCodec<std::string>::read(*name, objectName, ctx_);
        }
        const int self = out_.objects++;
        out_.steps.emplace_back(step::NewObject{std::move(objectName), parent});
        if (id) {
            LoadContext::Scope s(ctx_, "id");
            out_.steps.emplace_back(step::Id{ctx_.checkId(*id)});
        }
        if (tag) {
            LoadContext::Scope s(ctx_, "tag");
            std::string t;
            FieldCodec<std::string>::read(*tag, t, ctx_);
            out_.steps.emplace_back(step::Tag{std::move(t)});
        }
        if (layer) {
            LoadContext::Scope s(ctx_, "layer");
            out_.steps.emplace_back(step::Layer{readLayer(*layer)});
        }
        if (active) {
            LoadContext::Scope s(ctx_, "active");
            bool a = true;
            FieldCodec<bool>::read(*active, a, ctx_);
            out_.steps.emplace_back(step::Active{a});
        }
        if (transform) {
            LoadContext::Scope s(ctx_, "transform");
            readTransform(*transform);
        }
        if (components) {
            LoadContext::Scope s(ctx_, "components");
            if (!components->is_array()) ctx_.fail("expected an array of components");
            for (size_t i = 0; i < components->size(); ++i) {
                LoadContext::Scope si(ctx_, i);
                component((*components)[i]);
            }
        }
        if (children) {
            LoadContext::Scope s(ctx_, "children");
            if (!children->is_array()) ctx_.fail("expected an array of child objects");
            for (size_t i = 0; i < children->size(); ++i) {
                LoadContext::Scope si(ctx_, i);
                object((*children)[i], self, level + 1);
            }
        }
    }

private:
    int readLayer(const Json& l) {
        int layer = -1;
        if (l.is_string())
            layer = Layers::nameToLayer(l.get<std::string>());
        else if (l.is_number_integer())
            layer = l.get<int>();
        // Only a plain value is quoted back: writing out a list nested thousands deep would recurse
        // as deep as the loader refuses to.
        if (layer < 0 || layer >= Layers::kCount)
            ctx_.fail("unknown layer " +
                      (l.is_primitive() ? l.dump() : std::string(l.is_array() ? "(a list)" : "(an object)")));
        return layer;
    }

    void readTransform(const Json& j) {
        if (!j.is_object()) ctx_.fail("expected {\"position\", \"rotation\", \"scale\"}");
        const Json *position = nullptr, *rotation = nullptr, *scale = nullptr;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            if (key == "position")
                position = &it.value();
            else if (key == "rotation")
                rotation = &it.value();
            else if (key == "scale")
                scale = &it.value();
            else {
                LoadContext::Scope s(ctx_, key);
                ctx_.fail("unknown key '" + key + "'");
            }
        }
        if (position) {
            LoadContext::Scope s(ctx_, "position");
            glm::vec3 p;
            FieldCodec<glm::vec3>::read(*position, p, ctx_);
            out_.steps.emplace_back(step::Position{p});
        }
        if (rotation) {
            LoadContext::Scope s(ctx_, "rotation");
            glm::quat q;
            FieldCodec<glm::quat>::read(*rotation, q, ctx_);
            out_.steps.emplace_back(step::Rotation{q});
        }
        if (scale) {
            LoadContext::Scope s(ctx_, "scale");
            glm::vec3 sc;
            FieldCodec<glm::vec3>::read(*scale, sc, ctx_);
            out_.steps.emplace_back(step::Scale{sc});
        }
    }

    void component(const Json& j) {
        auto typeIt = j.is_object() ? j.find("type") : j.end();
        if (typeIt == j.end() || !typeIt->is_string()) ctx_.fail("a component needs a \"type\" string");
        const std::string& typeName = typeIt->get_ref<const std::string&>();
        const TypeInfo* type = ctx_.registry()->find(typeName);
        if (!type) {
            LoadContext::Scope s(ctx_, "type");
            ctx_.fail("unknown component type '" + typeName + "'");
        }
        out_.steps.emplace_back(step::NewComponent{type});
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            LoadContext::Scope s(ctx_, key);
            if (key == "enabled") {
                bool en = true;
                FieldCodec<bool>::read(it.value(), en, ctx_);
                out_.steps.emplace_back(step::Enabled{en});
                continue;
            }
            const FieldInfo* f = type->field(key);
            if (!f) ctx_.fail("unknown field '" + key + "' of " + typeName);
            if (f->prepare)
                out_.steps.emplace_back(step::Set{f->prepare(it.value(), ctx_)});
            else
                out_.steps.emplace_back(step::Read{f, &it.value(), ctx_.path()});
        }
    }

    PreparedObjects& out_;
    LoadContext& ctx_;
};

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Makes the objects of `p` in `scene`, unbuilt; the roots go to `ctx` and `roots`.
void makeObjects(Scene& scene, const PreparedObjects& p, LoadContext& ctx, std::vector<SceneObject*>& roots) {
    std::vector<SceneObject*> made;
    made.reserve(static_cast<size_t>(p.objects));
    SceneObject* o = nullptr;
    Component* c = nullptr;
    const Overloaded apply{
        [&](const step::NewObject& s) {
            o = &scene.createUnbuilt(s.name, s.parent < 0 ? nullptr : &made[size_t(s.parent)]->transform());
            made.push_back(o);
            if (s.parent < 0) {
                roots.push_back(o);
                ctx.addRoot(*o);
            }
        },
        [&](const step::Id& s) { ctx.addId(s.id, *o); },
        [&](const step::Tag& s) { o->setTag(s.tag); },
        [&](const step::Layer& s) { o->setLayer(s.layer); },
        [&](const step::Active& s) { o->setActive(s.active); },
        [&](const step::Position& s) { o->transform().setLocalPosition(s.position); },
        [&](const step::Rotation& s) { o->transform().setLocalRotation(s.rotation); },
        [&](const step::Scale& s) { o->transform().setLocalScale(s.scale); },
        [&](const step::NewComponent& s) { c = o->attach(s.type->create(), false); },
        [&](const step::Enabled& s) { c->setEnabled(s.enabled); },
        [&](const step::Set& s) { s.value->apply(*c); },
        [&](const step::Read& s) {
            ctx.setPath(s.where);
            s.field->read(*c, *s.value, ctx);
            ctx.setPath(Json::json_pointer());
        },
        [&](const step::Fail& s) -> void { throw LoadError(s.message); },
    };
    for (const PreparedObjects::Step& s : p.steps)
        std::visit(apply, s);
}

} // namespace

std::vector<SceneObject*> SceneLoader::buildScene(Scene& scene, const Json& file,
                                                  const std::string& fileName) {
    LoadContext ctx(fileName, &scene.engine().resources(), &scene.engine().registry());
    if (!file.is_object()) ctx.fail("a scene file must be an object");
    ctx.checkKeys(file, {"name", "objects"});
    if (!file.contains("objects") || !file["objects"].is_array())
        ctx.fail("a scene needs an \"objects\" array");
    PreparedObjects p;
    Preparer prep(p, ctx);
    prep.guarded([&] {
        LoadContext::Scope s(ctx, "objects");
        const Json& objs = file["objects"];
        for (size_t i = 0; i < objs.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            prep.object(objs[i], -1, 0);
        }
    });
    BuildGuard guard{scene, {}};
    makeObjects(scene, p, ctx, guard.roots);
    ctx.resolveReferences();
    guard.committed = true;
    return guard.roots;
}

const PreparedObjects& SceneLoader::prepared(const TemplateData& data, LoadContext& ctx) {
    if (!data.prepared || data.preparedFor != ctx.registry() || data.preparedFrom != ctx.resources()) {
        auto p = std::make_shared<PreparedObjects>();
        // Its own context: checking the ids leaves them behind.
        LoadContext reading(data.file, ctx.resources(), ctx.registry());
        Preparer prep(*p, reading);
        prep.guarded([&] { prep.object(data.root, -1, 0); });
        data.prepared = std::move(p);
        data.preparedFor = ctx.registry();
        data.preparedFrom = ctx.resources();
    }
    return *data.prepared;
}

void SceneLoader::prepareTemplate(Scene& scene, const TemplateData& data) {
    LoadContext ctx(data.file, &scene.engine().resources(), &scene.engine().registry());
    prepared(data, ctx);
}

SceneObject* SceneLoader::buildTemplate(Scene& scene, const TemplateData& data, Transform* parent,
                                        const glm::vec3* position, const glm::quat* rotation) {
    LoadContext ctx(data.file, &scene.engine().resources(), &scene.engine().registry());
    const PreparedObjects& p = prepared(data, ctx);
    BuildGuard guard{scene, {}};
    makeObjects(scene, p, ctx, guard.roots);
    SceneObject& o = *guard.roots.front();
    ctx.resolveReferences();
    if (position) o.transform().setPosition(*position);
    if (rotation) o.transform().setRotation(*rotation);
    if (parent) o.transform().setParent(parent, true);
    guard.committed = true;
    return &o;
}

} // namespace hr
