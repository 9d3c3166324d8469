/*
 * Lends out objects for reuse: each getter returns the first inactive object of its pool or,
 * failing that, instantiates the template and adds the result to the pool. Being active is the
 * only mark of being in use, so an object left inactive is handed out again by the next request.
 * SendHitEffect activates what it takes; callers of the two public getters must do so themselves.
 */
#include "effects/PoolManager.h"

#include <algorithm>
#include <cstdio>

#include "effects/HealthSlider.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/Text.h"

namespace hr {

std::string formatCombatNumber(float amount) {
    char buf[32];
    // Trailing zeros are dropped and large values turn to exponent form: 12.5 gives "12.5",
    // 12345678 gives "1.234568e+07".
    std::snprintf(buf, sizeof buf, "%.7g", amount);
    return buf;
}

namespace {
SceneObject* objectOf(const Ref<SceneObject>& r) {
    return r.get();
}
// The bar pool refers to components, so the overload steps to the owning object and lets firstFree
// serve all three pools.
SceneObject* objectOf(const Ref<HealthSlider>& r) {
    return r ? &r->sceneObject() : nullptr;
}

// The first free entry in insertion order; entries whose object is gone are passed over.
template <class R> SceneObject* firstFree(const std::vector<R>& pool) {
    for (const R& r : pool) {
        SceneObject* o = objectOf(r);
        if (o && !o->destroyPending() && !o->activeInHierarchy()) return o;
    }
    return nullptr;
}
} // namespace

void PoolManager::reportOnce(const char* what, const std::string& problem) {
    // Keyed by field name alone: a template that fails on each hit is reported once, and a later,
    // different problem with the same field stays silent.
    if (std::find(reported_.begin(), reported_.end(), what) != reported_.end()) return;
    reported_.push_back(what);
    reportContentError("PoolManager on '" + sceneObject().name() + "', field " + what + ": " + problem);
}

SceneObject* PoolManager::make(const Prefab& prefab, const char* what, bool underCanvas) {
    if (!prefab) {
        reportOnce(what, "no template given");
        return nullptr;
    }
    SceneObject* o = scene().instantiate(prefab);
    if (!o) return nullptr; // the instantiation reported the content error
    if (underCanvas) {
        // Without a canvas the object is still returned, only without a parent.
        if (canvas)
            o->transform().setParent(canvas.get(), false);
        else
            reportOnce("canvas", "no canvas for new " + std::string(what) + " objects");
    }
    return o;
}

HealthSlider* PoolManager::GetPooledHealthSlider() {
    if (SceneObject* o = firstFree(healthSliderPool)) return o->getComponent<HealthSlider>();
    SceneObject* o = make(healthSliderTemplate, "healthSliderTemplate", true);
    if (!o) return nullptr;
    HealthSlider* bar = o->getComponent<HealthSlider>();
    if (!bar) {
        reportOnce("healthSliderTemplate",
                   "template '" + healthSliderTemplate.path() + "' has no HealthSlider on its root");
        return nullptr;
    }
    healthSliderPool.emplace_back(bar);
    return bar;
}

SceneObject* PoolManager::GetPooledHitEffect() {
    if (SceneObject* o = firstFree(hitEffectPool)) return o;
    SceneObject* o = make(hitEffect, "hitEffect", false);
    if (o) hitEffectPool.emplace_back(o);
    return o;
}

SceneObject* PoolManager::GetPooledCombatText() {
    if (SceneObject* o = firstFree(combatTextPool)) return o;
    SceneObject* o = make(combatText, "combatText", true);
    if (o) combatTextPool.emplace_back(o);
    return o;
}

void PoolManager::SendHitEffect(glm::vec3 pos, float height, bool sendDamage, float amount) {
    SceneObject* effect = GetPooledHitEffect();
    // Drawn in this order whatever happens next, so a seed gives the same placements.
    float dx = random().range(-0.3f, 0.3f);
    // The effect sits at 70 to 90 percent of `height`: with height 2 and k 0.8 it is 1.6 above
    // `pos`.
    float k = random().range(0.7f, 0.9f);
    float dz = random().range(-0.3f, 0.3f);
    // A missing effect does not stop the number from being shown.
    if (effect) {
        effect->transform().setPosition({pos.x + dx, pos.y + k * height, pos.z + dz});
        effect->setActive(true);
    }
    if (!sendDamage) return;

    SceneObject* text = GetPooledCombatText();
    if (!text) return;
    text->transform().setPosition({pos.x, pos.y + height, pos.z});
    if (Text* label = text->getComponentInChildren<Text>(true))
        label->text = formatCombatNumber(amount);
    else
        reportOnce("combatText", "template '" + combatText.path() + "' has no Text among its children");
    // Activation comes last, so whatever runs on it finds the new position and number, not those
    // of the previous use.
    text->setActive(true);
}

} // namespace hr
