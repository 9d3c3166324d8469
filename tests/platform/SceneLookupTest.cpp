// The scene's lookups by type and by tag remember their answer: after any change that could give
// another answer, the next lookup must give what a fresh scan of the scene would.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Component.h"
#include "support/EngineWorld.h"

namespace hr {
namespace {

class Marker : public Component {};

// What both lookups look for: a Marker and the tag "Goal".
SceneObject& makeGoal(SceneObject& o) {
    o.addComponent<Marker>();
    o.setTag("Goal");
    return o;
}

// Three objects in creation order: Early (bare, or what a case makes of it), Found (a Marker,
// tagged "Goal", under a parent) and Late (bare).
struct Field {
    test::EngineWorld w;
    SceneObject* early = nullptr;
    SceneObject* parent = nullptr;
    SceneObject* found = nullptr;
    SceneObject* late = nullptr;
    Field() {
        early = &w.scene().createObject("Early");
        parent = &w.scene().createObject("Parent");
        found = &makeGoal(w.scene().createObject("Found", &parent->transform()));
        late = &w.scene().createObject("Late");
    }
    SceneObject* byComponent() {
        Marker* m = w.scene().findComponent<Marker>();
        return m ? &m->sceneObject() : nullptr;
    }
};

struct Change {
    const char* what;
    std::function<void(Field&)> before; // done before the first lookup
    std::function<void(Field&)> change; // done after it
    std::string byComponent, byTag;     // object names the lookups must give then ("" for none)
};

std::string nameOf(SceneObject* o) {
    return o ? o->name() : std::string();
}

TEST(SceneLookup, AnswersAsAFreshScanAfterEveryChange) {
    const Change cases[] = {
        {"the found object deactivated", {}, [](Field& f) { f.found->setActive(false); }, "", ""},
        {"its parent deactivated", {}, [](Field& f) { f.parent->setActive(false); }, "", ""},
        {"the found object marked for destruction",
         {},
         [](Field& f) { f.w.scene().destroy(*f.found); },
         "",
         ""},
        {"the found object destroyed",
         {},
         [](Field& f) {
             f.w.scene().destroy(*f.found);
             f.w.frames(1);
         },
         "",
         ""},
        {"its component destroyed",
         {},
         [](Field& f) {
             f.w.scene().destroy(*f.found->getComponent<Marker>());
             f.w.frames(1);
         },
         "",
         "Found"},
        {"its tag changed", {}, [](Field& f) { f.found->setTag("Other"); }, "Found", ""},
        {"an earlier object given the component and the tag",
         {},
         [](Field& f) { makeGoal(*f.early); },
         "Early",
         "Early"},
        {"an earlier object with both activated", [](Field& f) { makeGoal(*f.early).setActive(false); },
         [](Field& f) { f.early->setActive(true); }, "Early", "Early"},
        {"a later object given both (the first stays first)",
         {},
         [](Field& f) { makeGoal(*f.late); },
         "Found",
         "Found"},
        {"a new object with both",
         {},
         [](Field& f) { makeGoal(f.w.scene().createObject("New")); },
         "Found",
         "Found"},
        {"nothing found at first, then a new object with both", [](Field& f) { f.found->setActive(false); },
         [](Field& f) { makeGoal(f.w.scene().createObject("New")); }, "New", "New"},
    };
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        Field f;
        if (c.before) c.before(f);
        f.byComponent();
        f.w.scene().findWithTag("Goal");
        c.change(f);
        EXPECT_EQ(nameOf(f.byComponent()), c.byComponent);
        EXPECT_EQ(nameOf(f.w.scene().findWithTag("Goal")), c.byTag);
    }
}

} // namespace
} // namespace hr
