/*
 * Sorts the horse's trigger contacts by the tag of the touched object and hands them to hooks that
 * a subclass fills in, while the hurdle count and health cost are kept here. The check flag gates
 * the finish until scheduleCompletion clears it, so a hook that calls it handles one crossing
 * only.
 */
#include "rivals/HorseContacts.h"

#include "platform/Collider.h"
#include "race/GamePlaySounds.h"
#include "race/HealthManager.h"

namespace hr {

void HorseContacts::onTriggerEnter(Collider& other) {
    SceneObject& o = other.sceneObject();
    if (o.compareTag("Water")) waterEntered(other);
    if (o.compareTag("Finish") && check) finishCrossed(other);
    // The hit hook runs before the cost and the break. A "singlehurdle" takes 1 health and a
    // "hurdle" none, yet each adds 1 to the count.
    for (const char* tag : {"singlehurdle", "hurdle", "doublehurdle", "hurdleinstantiate"}) {
        if (!o.compareTag(tag)) continue;
        hurdleHit(tag);
        // Every hurdle tag but "hurdle" costs one point, taken before the pieces come loose.
        if (std::string_view(tag) != "hurdle" && health) health->Demage(1);
        hurdleBreak(other);
        ++hurdlesBroken_;
        break;
    }
}

void HorseContacts::onTriggerExit(Collider& other) {
    if (other.sceneObject().compareTag("Water")) waterLeft();
}

// The sound comes before the null test, so it plays even without a body; a value other than 0 or 1
// gives no push.
void HorseContacts::push(RigidBody* rb, int value) {
    if (GamePlaySounds::instance) GamePlaySounds::instance->BarrierBreak();
    if (!rb) return;
    glm::vec3 fwd = transform().forward();
    if (value == 0)
        rb->addForce(fwd * forcevalue, force);
    else if (value == 1)
        rb->addForce(fwd * forcevalue1, ForceMode::VelocityChange);
}

void HorseContacts::scheduleCompletion(Collider& finish) {
    if (auto* c = finish.sceneObject().getComponent<Collider>()) c->setEnabled(false);
    schedule("LevelComplete", 5.0f);
    check = false;
}

void HorseContacts::HorseFootSteps() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->FootSteps();
}
void HorseContacts::HorseFootSteps1() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->FootSteps1();
}
void HorseContacts::ManSoundPlay() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->ManSoundPlay();
}
void HorseContacts::HorseJump() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->Jump();
}

} // namespace hr
