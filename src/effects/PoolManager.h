#pragma once
// Three growing pools of reusable objects for fight feedback: hit effects, floating combat numbers
// and health bars. A pooled object is free while inactive; the pool never deactivates anything
// (a timed self-disable on the template hands it back) and never removes anything.
#include <string>
#include <vector>

#include "platform/Prefab.h"
#include "platform/Registry.h"

namespace hr {

class HealthSlider;

class PoolManager : public Component {
public:
    Prefab healthSliderTemplate; // root carries a HealthSlider
    Ref<Transform> canvas;       // parent of new health bars and combat texts
    Prefab hitEffect;
    Prefab combatText; // a Text among its children

    // A free health bar (still inactive, where it was, with its old target) or a new one.
    HealthSlider* GetPooledHealthSlider();
    // A hit effect near `pos` (random offsets) and, with sendDamage, the number `amount` above it.
    void SendHitEffect(glm::vec3 pos, float height, bool sendDamage, float amount);
    SceneObject* GetPooledCombatText();

    // ---- read-outs for tests and tools ----
    size_t hitEffectCount() const { return hitEffectPool.size(); }
    size_t combatTextCount() const { return combatTextPool.size(); }
    size_t healthSliderCount() const { return healthSliderPool.size(); }
    SceneObject* hitEffectAt(size_t i) const {
        return i < hitEffectPool.size() ? hitEffectPool[i].get() : nullptr;
    }
    SceneObject* combatTextAt(size_t i) const {
        return i < combatTextPool.size() ? combatTextPool[i].get() : nullptr;
    }

    static void reflect(TypeBuilder<PoolManager>& t) {
        t.field("healthSliderTemplate", &PoolManager::healthSliderTemplate)
            .field("canvas", &PoolManager::canvas)
            .field("hitEffect", &PoolManager::hitEffect)
            .field("combatText", &PoolManager::combatText);
    }

private:
    SceneObject* GetPooledHitEffect();
    // A new object from the template; health bars and combat texts go under the canvas with the
    // template's local placement. Null (and one content error per pool) when it cannot be made.
    SceneObject* make(const Prefab& prefab, const char* what, bool underCanvas);
    void reportOnce(const char* what, const std::string& problem);

    std::vector<Ref<HealthSlider>> healthSliderPool;
    std::vector<Ref<SceneObject>> hitEffectPool;
    std::vector<Ref<SceneObject>> combatTextPool;
    std::vector<std::string> reported_;
};

// A number as the combat text shows it: general format, up to seven significant digits.
std::string formatCombatNumber(float amount);

} // namespace hr
