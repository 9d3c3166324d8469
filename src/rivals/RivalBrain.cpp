#include "rivals/RivalBrain.h"

#include <cmath>

#include "platform/Animator.h"
#include "platform/AudioSource.h"
#include "platform/Clock.h"
#include "platform/Collider.h"
#include "platform/NavAgent.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "race/GamePlaySounds.h"
#include "rivals/RacingLine.h"

namespace hr {

void RivalBrain::onCreate() {
    agent.reset(getComponent<NavAgent>());
    anim.reset(getComponent<Animator>());
    sounder.reset(getComponent<AudioSource>());
    capsule.reset(getComponent<CapsuleCollider>());
    line.reset(getComponent<RacingLine>());
    if (agent) height = agent->height;
    chooseTarget();
    startingPos = transform().position();
    // Each rival its own cadence, so the field's hooves do not all fall on the same instants. It
    // comes from where the rival starts rather than from the race's random sequence, which the
    // rest of the race depends on.
    if (anim) {
        float h = std::fmod(std::fabs(startingPos.x * 12.9898f + startingPos.z * 78.233f), 1.0f);
        anim->speed *= 1.0f - gaitSpread + 2.0f * gaitSpread * h;
    }
    walkSpeed = runSpeed * 0.5f;
}

void RivalBrain::returnToStart() {
    transform().setPosition(startingPos);
    dead = false;
    if (capsule) capsule->setEnabled(true);
    if (agent) {
        agent->setEnabled(true);
        agent->warp(startingPos);
    }
}

void RivalBrain::onDisable() {
    if (mood != Mood::Dead) mood = Mood::Passive;
}

void RivalBrain::stepState() {
    switch (state) {
    case States::Idle:
        IdleTimer += clock().deltaTime();
        if (IdleTimer > IdleEndTime) StartIdle();
        break;
    case States::Walk:
        if (glm::distance(transform().position(), targetDestination) < 2.0f) StartWalk();
        break;
    case States::Chase: {
        Transform* target = currentTarget.get();
        if (!target) break;
        // Read once each: nothing in this step moves either of them.
        glm::vec3 pos = transform().position();
        glm::vec3 goal = targetPosition(*target);
        targetDistance = glm::distance(pos, goal);
        if (targetDistance > 2.0f) {
            // Given every frame, and nothing reads the destination back during the chase (the
            // walk does, and sets its own): asking the agent for it would cost a ground probe.
            if (NavAgent* a = agent.get()) a->setDestination(line ? line->aimFor(pos, goal) : goal);
        } else
            StartIdle();
        break;
    }
    case States::Jump:
        jumpStateFrame();
        break;
    default:
        break;
    }
}

glm::vec3 RivalBrain::targetPosition(const Transform& target) {
    uint64_t v = target.worldVersion();
    if (targetSeen_.get() != &target || v != targetVersion_) {
        targetSeen_.reset(const_cast<Transform*>(&target));
        targetVersion_ = v;
        targetAt_ = target.position();
    }
    return targetAt_;
}

void RivalBrain::StartChase() {
    if (agent) agent->setSpeed(runSpeed);
    signalChase();
    state = States::Chase;
}

void RivalBrain::StartIdle() {
    SetDestination(transform().position());
    if (anim) anim->setInteger("State", 0);
    signalIdle();
    IdleTimer = 0.0f;
    IdleEndTime = random().range(3.0f, 5.0f);
    state = States::Idle;
}

void RivalBrain::StartWalk() {
    RandomDestination();
    if (agent) agent->setSpeed(walkSpeed);
    if (anim) anim->setInteger("State", 1);
    state = States::Walk;
}

void RivalBrain::Repositioning() {
    if (random().value() > 0.5f)
        StartIdle();
    else
        StartWalk();
}

void RivalBrain::TargetExit(SceneObject*) {
    if (currentTarget)
        StartChase();
    else
        StartWalk();
}

// Heard from where this rival runs, not at one fixed level for the whole field.
void RivalBrain::HorseFootSteps1() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->AiHorseFootSoundFrom(1, transform().position());
}

void RivalBrain::HorseFootSteps2() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->AiHorseFootSoundFrom(2, transform().position());
}

void RivalBrain::HorseJump() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->Jump();
}

void RivalBrain::PlaySoundWithPitch(std::shared_ptr<AudioClip> clip) {
    if (!sounder) return;
    sounder->setPitch(random().range(0.9f, 1.2f));
    sounder->playOneShot(clip);
}

void RivalBrain::RandomDestination() {
    glm::vec3 p = random().insideUnitSphere();
    SetDestination(
        {startingPos.x + p.x * wanderRadius, transform().position().y, startingPos.z + p.z * wanderRadius});
}

void RivalBrain::SetDestination(glm::vec3 pos) {
    if (!agent) return;
    agent->setDestination(pos);
    targetDestination = agent->destination();
}

} // namespace hr
