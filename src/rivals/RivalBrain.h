#pragma once
// The state machine both rival brains run over their navigation agent: idle periods of 3 to 5 s,
// walks to random points around the creation point, and the chase to the target that ends in idle
// within 2 m of it, with the hoof and jump sounds. The brains differ in how they start, how they
// signal the chase and the idle to the animator and in their jump handling; those are the hooks.
#include <memory>

#include "platform/Registry.h"

namespace hr {

class NavAgent;
class Animator;
class CapsuleCollider;
class AudioSource;
class AudioClip;
class RacingLine;

class RivalBrain : public Component {
public:
    enum class States { Idle = 0, Walk = 1, Flee = 2, Follow = 3, Chase = 4, Jump = 5, Dead = 6 };
    enum class Mood { Passive = 0, Active = 1, Dead = 2 };

    States state = States::Idle;
    float IdleEndTime = 0.0f;
    float IdleTimer = 0.0f;
    float runSpeed = 0.0f;
    float walkSpeed = 0.0f;
    float wanderRadius = 0.0f;
    // How far each rival's gallop cadence may differ from the animation's, either way (0.06 = 6%).
    float gaitSpread = 0.06f;
    glm::vec3 startingPos{0.0f};
    Ref<NavAgent> agent;
    Ref<Animator> anim;
    Ref<Transform> currentTarget;
    float targetDistance = 0.0f;
    float height = 0.0f;
    bool dead = false;
    Ref<CapsuleCollider> capsule;
    Mood mood = Mood::Passive;
    Ref<AudioSource> sounder;
    glm::vec3 targetDestination{0.0f}; // where a walk or an idle stop was sent (not the chase's aim)
    // When the rival carries one, the chase runs along its own line rather than straight at the target.
    Ref<RacingLine> line;

    void onCreate() override;
    void onDisable() override;

protected:
    // Creation: what the brain takes as its target (after the companions are looked up).
    virtual void chooseTarget() = 0;
    // What each brain tells the animator on a chase start and an idle start.
    virtual void signalChase() = 0;
    virtual void signalIdle() {}
    // A frame in the Jump state; only a brain that has one does something.
    virtual void jumpStateFrame() {}

    // Back to the creation point, alive, collider and agent on (the enable hook of both brains).
    void returnToStart();
    // The per-state step of the frame tick.
    void stepState();

    void StartChase();
    void StartIdle();
    void StartWalk();
    void Repositioning();
    void TargetExit(SceneObject* obje);
    glm::vec3 GetHeight() const { return {0.0f, height * 0.8f, 0.0f}; }
    void HorseFootSteps1();
    void HorseFootSteps2();
    void HorseJump();
    void PlaySoundWithPitch(std::shared_ptr<AudioClip> clip);
    void RandomDestination();
    void SetDestination(glm::vec3 pos);

private:
    // The target's world position, asked every frame of the chase of a target that does not
    // move: kept while the target (and what it hangs under) stays where it was.
    glm::vec3 targetPosition(const Transform& target);
    Ref<Transform> targetSeen_;
    uint64_t targetVersion_ = 0;
    glm::vec3 targetAt_{0.0f};
};

} // namespace hr
