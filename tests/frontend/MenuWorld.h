#pragma once
// The front end through the real scenes: load a scene, click its buttons as a player would (only
// active, interactable buttons respond), look at objects whether shown or hidden.
#include <gtest/gtest.h>

#include <string>

#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/PlayerPrefsManager.h"
#include "support/TestWorld.h"

namespace hr::test {

struct MenuWorld : ::testing::Test {
    // Its engine starting resets the app state (level index, the sound settings' first-load
    // flag): every test starts as a freshly launched game.
    TestWorld w;

    // Loads a scene and runs its first frame (first-frame hooks).
    void open(const char* scene) {
        w.engine->scenes().loadNow(scene);
        w.frames(1);
    }
    std::string sceneName() { return w.scene().name(); }

    // Any object by path, shown or hidden.
    SceneObject* object(const std::string& path) {
        size_t slash = path.find('/');
        std::string head = path.substr(0, slash);
        for (SceneObject* r : w.scene().roots()) {
            if (r->name() != head || r->destroyPending()) continue;
            if (slash == std::string::npos) return r;
            if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->sceneObject();
        }
        return nullptr;
    }
    template <class T> T* component(const std::string& path) {
        SceneObject* o = object(path);
        return o ? o->getComponent<T>() : nullptr;
    }
    bool shown(const std::string& path) {
        SceneObject* o = object(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->activeInHierarchy();
    }
    // A player's press: true when the button was there, shown and interactable.
    bool click(const std::string& path) {
        SceneObject* o = object(path);
        EXPECT_NE(o, nullptr) << path;
        Button* b = o ? o->getComponent<Button>() : nullptr;
        EXPECT_NE(b, nullptr) << path;
        return b && b->click();
    }
    int coins() { return w.prefs.getInt("coin", 0); }
};

} // namespace hr::test
