#pragma once
// The rival horse brain: a small state machine over its navigation agent. In a race a rival runs
// to the level's "AiTarget" at its run speed once released, and idles there.
#include <memory>

#include "platform/Registry.h"

namespace hr {

class NavAgent;
class Animator;
class CapsuleCollider;
class AudioSource;
class AudioClip;
class RigidBody;

class MyEnemy : public Component {
public:
    enum class States { Idle = 0, Walk = 1, Flee = 2, Follow = 3, Chase = 4, Jump = 5, Dead = 6 };
    enum class Mood { Passive = 0, Active = 1, Dead = 2 };

    static inline Ref<MyEnemy> instance;

    States state = States::Idle;
    float IdleEndTime = 0.0f;
    float IdleTimer = 0.0f;
    float runSpeed = 0.0f;
    float walkSpeed = 0.0f;
    float wanderRadius = 0.0f;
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
    glm::vec3 targetDestination{0.0f};
    Ref<RigidBody> rigidbody;
    Ref<Animator> riderAnimator;
    bool isGrouded = true;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

    void StartRace();
    void GameOver();
    void Jump();
    void StartChase();
    void StartIdle();
    void StartJump();
    void Repositioning();
    void TargetExit(SceneObject* obje);
    void AgentRun();
    void AgentStop();
    glm::vec3 GetHeight() const { return {0.0f, height * 0.8f, 0.0f}; }
    void HorseFootSteps1();
    void HorseFootSteps2();
    void HorseJump();
    void PlaySoundWithPitch(std::shared_ptr<AudioClip> clip);

    static void reflect(TypeBuilder<MyEnemy>& t);

private:
    void StartWalk();
    void RandomDestination();
    void SetDestination(glm::vec3 pos);
};

} // namespace hr
