// Template instances are made from the template's prepared form: every instance must hold what
// reading the file gives, its references must point into itself, and a template with a mistake
// must report it, the same one, on every instantiate.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Animator.h"
#include "platform/LoadError.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/SceneLoader.h"
#include "rivals/MyEnemy.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Walks the template's JSON beside the objects one instance made (creation order is the file's
// order, each object before its children) and compares each object's settings and each field with
// what the field's own reader makes of the file on a fresh component.
class Checker {
public:
    Checker(test::TestWorld& w, const std::string& file, const std::vector<SceneObject*>& made)
        : w_(w), file_(file), made_(made) {}

    void object(const Json& j, const std::string& where) {
        ASSERT_LT(next_, made_.size()) << where;
        SceneObject& o = *made_[next_++];
        EXPECT_EQ(o.name(), j.value("name", std::string("Object"))) << where;
        if (j.contains("tag")) EXPECT_EQ(o.tag(), j["tag"].get<std::string>()) << where;
        if (j.contains("active")) EXPECT_EQ(o.activeSelf(), j["active"].get<bool>()) << where;
        if (j.contains("transform") && j["transform"].contains("scale")) {
            const Json& s = j["transform"]["scale"];
            EXPECT_EQ(o.transform().localScale(),
                      glm::vec3(s[0].get<float>(), s[1].get<float>(), s[2].get<float>()))
                << where;
        }
        if (j.contains("transform") && j["transform"].contains("position")) {
            const Json& p = j["transform"]["position"];
            EXPECT_EQ(o.transform().localPosition(),
                      glm::vec3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>()))
                << where;
        }
        const Json comps = j.value("components", Json::array());
        ASSERT_EQ(o.components().size(), comps.size()) << where;
        for (size_t i = 0; i < comps.size(); ++i)
            component(*o.components()[i], comps[i], where + "/components/" + std::to_string(i));
        const Json kids = j.value("children", Json::array());
        for (size_t i = 0; i < kids.size(); ++i)
            object(kids[i], where + "/children/" + std::to_string(i));
    }
    size_t checked() const { return next_; }

private:
    void component(const Component& c, const Json& j, const std::string& where) {
        const TypeInfo* type = w_.registry.find(j["type"].get<std::string>());
        ASSERT_NE(type, nullptr) << where;
        EXPECT_EQ(c.typeInfo(), type) << where;
        std::unique_ptr<Component> fresh = type->create();
        LoadContext ctx(file_, &w_.engine->resources(), &w_.registry);
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "type") continue;
            if (it.key() == "enabled") {
                EXPECT_EQ(c.enabled(), it.value().get<bool>()) << where;
                continue;
            }
            const FieldInfo* f = type->field(it.key());
            ASSERT_NE(f, nullptr) << where << "/" << it.key();
            f->read(*fresh, it.value(), ctx);
            EXPECT_EQ(f->write(c), f->write(*fresh)) << where << "/" << it.key();
        }
    }

    test::TestWorld& w_;
    std::string file_;
    const std::vector<SceneObject*>& made_;
    size_t next_ = 0;
};

std::vector<std::string> shippedTemplates() {
    std::vector<std::string> out = {"Levels/Level1", "Levels/Level20"};
    for (const char* dir : {"Rivals", "Horse", "Effects", "Props", "Env"})
        for (const auto& e : fs::directory_iterator(fs::path(HR_SOURCE_CONTENT_DIR) / dir))
            if (e.path().extension() == ".json")
                out.push_back(std::string(dir) + "/" + e.path().stem().string());
    return out;
}

TEST(TemplateInstances, EveryInstanceHoldsWhatTheFileSays) {
    test::TestWorld w;
    Scene& scene = w.scene();
    for (const std::string& path : shippedTemplates()) {
        SCOPED_TRACE(path);
        Prefab prefab = w.engine->resources().loadTemplate(path);
        // The first instance is made while the form is prepared, the second from the kept form.
        for (int instance = 0; instance < 2; ++instance) {
            const size_t before = scene.objects().size();
            SceneObject* root = SceneLoader::buildTemplate(scene, *prefab.data(), nullptr, nullptr, nullptr);
            ASSERT_NE(root, nullptr);
            std::vector<SceneObject*> made;
            for (size_t i = before; i < scene.objects().size(); ++i)
                made.push_back(scene.objects()[i].get());
            ASSERT_EQ(made.front(), root);
            Checker check(w, prefab.data()->file, made);
            check.object(prefab.data()->root, "");
            EXPECT_EQ(check.checked(), made.size()) << "instance " << instance;
        }
    }
    EXPECT_EQ(w.engine->contentErrors(), 0);
}

bool isWithin(const Transform& t, const SceneObject& root) {
    for (const Transform* p = &t; p; p = p->parent())
        if (&p->sceneObject() == &root) return true;
    return false;
}

TEST(TemplateInstances, ReferencesPointIntoTheirOwnInstance) {
    test::TestWorld w;
    Prefab rival = w.engine->resources().loadTemplate("Rivals/Rival1");
    SceneObject* a = w.scene().instantiate(rival, glm::vec3(0, 0, 0), glm::quat(1, 0, 0, 0));
    SceneObject* b = w.scene().instantiate(rival, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(a && b);
    for (SceneObject* o : {a, b}) {
        MyEnemy* brain = o->getComponent<MyEnemy>();
        ASSERT_NE(brain, nullptr);
        ASSERT_TRUE(brain->riderAnimator);
        EXPECT_TRUE(isWithin(brain->riderAnimator->transform(), *o)) << o->name();
    }
    EXPECT_NE(a->getComponent<MyEnemy>()->riderAnimator.get(),
              b->getComponent<MyEnemy>()->riderAnimator.get());
}

// A field that tells its component when the registry writes it (as colliders tell physics).
class Watched : public Component {
public:
    float size = 1.0f;
    int heard = 0;
    void sizeChanged() { ++heard; }
    static void reflect(TypeBuilder<Watched>& t) { t.field("size", &Watched::size, &Watched::sizeChanged); }
};

TEST(TemplateInstances, AFieldWithAChangeHookIsHeardOnEveryInstance) {
    test::TestWorld w;
    w.registry.add<Watched>("Watched");
    auto data = std::make_shared<TemplateData>(TemplateData{
        "Test/W", "Test/W.json", Json::parse(R"({"components": [{"type": "Watched", "size": 4}]})")});
    for (int instance = 0; instance < 3; ++instance) {
        SceneObject* o = w.scene().instantiate(Prefab(data));
        ASSERT_NE(o, nullptr);
        Watched* c = o->getComponent<Watched>();
        EXPECT_EQ(c->size, 4.0f) << instance;
        EXPECT_EQ(c->heard, 1) << instance;
    }
}

// A mistake is found while the form is prepared, but reported where reading the file reported it:
// on each instantiate, once, and a mistake in a field read per instance (a reference, a binding)
// that comes earlier in the file still comes first. References resolve after every object exists,
// so a dangling one gives way to any later mistake.
TEST(TemplateInstances, AMistakeIsReportedOnEachInstantiateAtItsPlace) {
    const struct {
        const char* what;
        const char* root;
        const char* error;
    } cases[] = {
        {"a field deep in the children",
         R"({"name": "T", "children": [{"name": "K", "components": [{"type": "Image", "color": "red"}]}]})",
         "Test/T.json: /children/0/components/0/color: expected an array of 4 numbers"},
        {"a malformed reference before a bad scale",
         R"({"name": "T", "components": [{"type": "FadeOut", "m_BlinkImage": {"ref": "T", "x": 1}}],
             "children": [{"transform": {"scale": [1, "x", 1]}}]})",
         "Test/T.json: /components/0/m_BlinkImage: expected a reference"},
        {"a dangling reference before a bad layer",
         R"({"name": "T", "components": [{"type": "FadeOut", "m_BlinkImage": {"ref": "T/Nope"}}],
             "children": [{"layer": 99}]})",
         "Test/T.json: /children/0/layer: unknown layer 99"},
        {"a dangling reference alone",
         R"({"name": "T", "components": [{"type": "FadeOut", "m_BlinkImage": {"ref": "T/Nope"}}]})",
         "Test/T.json: /components/0/m_BlinkImage: reference to 'T/Nope' names no object in this file"},
    };
    // Read at first instantiate, or ahead of it (as a level's load does): the same reports.
    for (bool preparedAhead : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (preparedAhead ? ", prepared ahead" : ""));
            test::TestWorld w;
            Scene& scene = w.scene();
            SceneObject& keep = scene.createObject("Keep");
            auto data =
                std::make_shared<TemplateData>(TemplateData{"Test/T", "Test/T.json", Json::parse(c.root)});
            if (preparedAhead) {
                scene.prepare(Prefab(data));
                EXPECT_EQ(w.engine->contentErrors(), 0);
                EXPECT_EQ(scene.objects().size(), 1u);
            }
            for (int attempt = 1; attempt <= 2; ++attempt) {
                EXPECT_EQ(scene.instantiate(Prefab(data), &keep.transform()), nullptr);
                EXPECT_EQ(w.engine->contentErrors(), attempt);
                EXPECT_EQ(w.engine->lastContentError().rfind(c.error, 0), 0u) << w.engine->lastContentError();
                EXPECT_EQ(scene.objects().size(), 1u);
                EXPECT_EQ(keep.transform().childCount(), 0);
            }
        }
    }
}

} // namespace
} // namespace hr
