#include "platform/SceneLoader.h"

#include "platform/Engine.h"
#include "platform/Layers.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace hr {

using Json = nlohmann::json;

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

} // namespace

std::vector<SceneObject*> SceneLoader::buildScene(Scene& scene, const Json& file,
                                                  const std::string& fileName) {
    LoadContext ctx(fileName, &scene.engine().resources(), &scene.engine().registry());
    if (!file.is_object()) ctx.fail("a scene file must be an object");
    ctx.checkKeys(file, {"name", "objects"});
    if (!file.contains("objects") || !file["objects"].is_array())
        ctx.fail("a scene needs an \"objects\" array");
    BuildGuard guard{scene, {}};
    const Json& objs = file["objects"];
    {
        LoadContext::Scope s(ctx, "objects");
        for (size_t i = 0; i < objs.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            SceneObject& o = buildObject(scene, objs[i], nullptr, ctx);
            guard.roots.push_back(&o);
            ctx.addRoot(o);
        }
    }
    ctx.resolveReferences();
    guard.committed = true;
    return guard.roots;
}

SceneObject* SceneLoader::buildTemplate(Scene& scene, const TemplateData& data, Transform* parent,
                                        const glm::vec3* position, const glm::quat* rotation) {
    LoadContext ctx(data.file, &scene.engine().resources(), &scene.engine().registry());
    BuildGuard guard{scene, {}};
    SceneObject& o = buildObject(scene, data.root, nullptr, ctx);
    guard.roots.push_back(&o);
    ctx.addRoot(o);
    ctx.resolveReferences();
    if (position) o.transform().setPosition(*position);
    if (rotation) o.transform().setRotation(*rotation);
    if (parent) o.transform().setParent(parent, true);
    guard.committed = true;
    return &o;
}

SceneObject& SceneLoader::buildObject(Scene& scene, const Json& j, Transform* parent, LoadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected an object description");
    // Each level of children is a level of recursion here: a file nested absurdly deep must be
    // refused, not run the stack out. The game's content nests fewer than ten levels.
    int depth = 0;
    for (Transform* p = parent; p; p = p->parent())
        if (++depth >= kMaxNesting)
            ctx.fail("objects nest deeper than " + std::to_string(kMaxNesting) + " levels");
    ctx.checkKeys(j, {"name", "id", "tag", "layer", "active", "transform", "components", "children"});
    std::string name = "Object";
    if (j.contains("name")) {
        LoadContext::Scope s(ctx, "name");
        FieldCodec<std::string>::read(j["name"], name, ctx);
    }
    SceneObject& o = scene.createUnbuilt(name, parent);
    if (j.contains("id")) {
        LoadContext::Scope s(ctx, "id");
        ctx.registerObject(o, &j["id"]);
    }
    if (j.contains("tag")) {
        LoadContext::Scope s(ctx, "tag");
        std::string tag;
        FieldCodec<std::string>::read(j["tag"], tag, ctx);
        o.setTag(tag);
    }
    if (j.contains("layer")) {
        LoadContext::Scope s(ctx, "layer");
        const Json& l = j["layer"];
        int layer = -1;
        if (l.is_string())
            layer = Layers::nameToLayer(l.get<std::string>());
        else if (l.is_number_integer())
            layer = l.get<int>();
        // Only a plain value is quoted back: writing out a list nested thousands deep would recurse
        // as deep as the loader refuses to.
        if (layer < 0 || layer >= Layers::kCount)
            ctx.fail("unknown layer " +
                     (l.is_primitive() ? l.dump() : std::string(l.is_array() ? "(a list)" : "(an object)")));
        o.setLayer(layer);
    }
    if (j.contains("active")) {
        LoadContext::Scope s(ctx, "active");
        bool active = true;
        FieldCodec<bool>::read(j["active"], active, ctx);
        o.setActive(active);
    }
    if (j.contains("transform")) {
        LoadContext::Scope s(ctx, "transform");
        readTransform(o, j["transform"], ctx);
    }
    if (j.contains("components")) {
        LoadContext::Scope s(ctx, "components");
        const Json& comps = j["components"];
        if (!comps.is_array()) ctx.fail("expected an array of components");
        for (size_t i = 0; i < comps.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            readComponent(scene, o, comps[i], ctx);
        }
    }
    if (j.contains("children")) {
        LoadContext::Scope s(ctx, "children");
        const Json& kids = j["children"];
        if (!kids.is_array()) ctx.fail("expected an array of child objects");
        for (size_t i = 0; i < kids.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            buildObject(scene, kids[i], &o.transform(), ctx);
        }
    }
    return o;
}

void SceneLoader::readTransform(SceneObject& o, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected {\"position\", \"rotation\", \"scale\"}");
    ctx.checkKeys(j, {"position", "rotation", "scale"});
    if (j.contains("position")) {
        LoadContext::Scope s(ctx, "position");
        glm::vec3 p;
        FieldCodec<glm::vec3>::read(j["position"], p, ctx);
        o.transform().setLocalPosition(p);
    }
    if (j.contains("rotation")) {
        LoadContext::Scope s(ctx, "rotation");
        glm::quat q;
        FieldCodec<glm::quat>::read(j["rotation"], q, ctx);
        o.transform().setLocalRotation(q);
    }
    if (j.contains("scale")) {
        LoadContext::Scope s(ctx, "scale");
        glm::vec3 sc;
        FieldCodec<glm::vec3>::read(j["scale"], sc, ctx);
        o.transform().setLocalScale(sc);
    }
}

void SceneLoader::readComponent(Scene& scene, SceneObject& o, const Json& j, LoadContext& ctx) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
        ctx.fail("a component needs a \"type\" string");
    std::string typeName = j["type"].get<std::string>();
    const TypeInfo* type = scene.engine().registry().find(typeName);
    if (!type) {
        LoadContext::Scope s(ctx, "type");
        ctx.fail("unknown component type '" + typeName + "'");
    }
    std::unique_ptr<Component> comp = type->create();
    Component* c = comp.get();
    o.attach(std::move(comp), false);
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type") continue;
        LoadContext::Scope s(ctx, key);
        if (key == "enabled") {
            bool en = true;
            FieldCodec<bool>::read(it.value(), en, ctx);
            c->setEnabled(en);
            continue;
        }
        const FieldInfo* f = type->field(key);
        if (!f) ctx.fail("unknown field '" + key + "' of " + typeName);
        f->read(*c, it.value(), ctx);
    }
}

} // namespace hr
