#pragma once
// The rival horse brain: a small state machine over its navigation agent. In a race a rival runs
// to the level's "AiTarget" at its run speed once released, and idles there.
#include <memory>

#include "rivals/RivalBrain.h"

namespace hr {

class RigidBody;

class MyEnemy : public RivalBrain {
public:
    static inline Ref<MyEnemy> instance;

    Ref<RigidBody> rigidbody;
    Ref<Animator> riderAnimator;
    bool isGrouded = true;

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;

    void StartRace();
    void GameOver();
    void Jump();
    using RivalBrain::StartChase;
    using RivalBrain::StartIdle;
    void StartJump();
    using RivalBrain::Repositioning;
    using RivalBrain::TargetExit;
    void AgentRun();
    void AgentStop();
    using RivalBrain::GetHeight;
    using RivalBrain::HorseFootSteps1;
    using RivalBrain::HorseFootSteps2;
    using RivalBrain::HorseJump;
    using RivalBrain::PlaySoundWithPitch;

    static void reflect(TypeBuilder<MyEnemy>& t);

protected:
    // Takes the "AiTarget" only when scene data gave no target.
    void chooseTarget() override;
    void signalChase() override;
    void signalIdle() override;
    void jumpStateFrame() override { StartJump(); }
};

} // namespace hr
