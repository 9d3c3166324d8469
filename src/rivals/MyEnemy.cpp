#include "rivals/MyEnemy.h"

#include "platform/Animator.h"
#include "platform/AudioSource.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/NavAgent.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "race/GamePlaySounds.h"

namespace hr {

void MyEnemy::reflect(TypeBuilder<MyEnemy>& t) {
    t.field("runSpeed", &MyEnemy::runSpeed)
        .field("wanderRadius", &MyEnemy::wanderRadius)
        .field("currentTarget", &MyEnemy::currentTarget)
        .field("dead", &MyEnemy::dead)
        .field("mood", &MyEnemy::mood)
        .field("riderAnimator", &MyEnemy::riderAnimator)
        .field("isGrouded", &MyEnemy::isGrouded)
        .method("StartRace", &MyEnemy::StartRace)
        .method("GameOver", &MyEnemy::GameOver)
        .method("Jump", &MyEnemy::Jump)
        .method("StartChase", &MyEnemy::StartChase)
        .method("StartIdle", &MyEnemy::StartIdle)
        .method("StartJump", &MyEnemy::StartJump)
        .method("Repositioning", &MyEnemy::Repositioning)
        .method("TargetExit", &MyEnemy::TargetExit)
        .method("AgentRun", &MyEnemy::AgentRun)
        .method("AgentStop", &MyEnemy::AgentStop)
        .method("HorseFootSteps1", &MyEnemy::HorseFootSteps1)
        .method("HorseFootSteps2", &MyEnemy::HorseFootSteps2)
        .method("HorseJump", &MyEnemy::HorseJump)
        .method("PlaySoundWithPitch", &MyEnemy::PlaySoundWithPitch);
}

void MyEnemy::onCreate() {
    instance.reset(this);
    agent.reset(getComponent<NavAgent>());
    rigidbody.reset(getComponent<RigidBody>());
    anim.reset(getComponent<Animator>());
    sounder.reset(getComponent<AudioSource>());
    capsule.reset(getComponent<CapsuleCollider>());
    if (agent) height = agent->height;
    if (!currentTarget) {
        SceneObject* t = scene().findWithTag("AiTarget");
        if (t) currentTarget.reset(&t->transform());
    }
    startingPos = transform().position();
    walkSpeed = runSpeed * 0.5f;
}

void MyEnemy::onEnable() {
    transform().setPosition(startingPos);
    dead = false;
    if (capsule) capsule->setEnabled(true);
    if (agent) {
        agent->setEnabled(true);
        agent->warp(startingPos);
    }
    if (mood == Mood::Passive) StartRace();
}

void MyEnemy::onDisable() {
    if (mood != Mood::Dead) mood = Mood::Passive;
}

void MyEnemy::onFrame() {
    if (dead) return;
    // A developer control that lifts every live rival; off unless the run asks for developer keys.
    if (engine().devKeys() && input().getKeyDown(Key::Space) && rigidbody)
        rigidbody->addForce(transform().up() * 500.0f, ForceMode::Impulse);
    switch (state) {
    case States::Idle:
        IdleTimer += clock().deltaTime();
        if (IdleTimer > IdleEndTime) StartIdle();
        break;
    case States::Walk:
        if (glm::distance(transform().position(), targetDestination) < 2.0f) StartWalk();
        break;
    case States::Chase:
        if (!currentTarget) break;
        targetDistance = glm::distance(transform().position(), currentTarget->position());
        if (targetDistance > 2.0f)
            SetDestination(currentTarget->position());
        else
            StartIdle();
        break;
    case States::Jump: StartJump(); break;
    default: break;
    }
}

void MyEnemy::StartRace() {
    StartChase();
    if (riderAnimator) riderAnimator->setBool("RGallop", true);
}

void MyEnemy::GameOver() {
    dead = true;
    StartIdle();
}

void MyEnemy::Jump() { state = States::Jump; }

void MyEnemy::StartChase() {
    isGrouded = true;
    if (agent) agent->setSpeed(runSpeed);
    if (anim) {
        anim->setBool("Jump", false);
        anim->setBool("isGrounded", true);
    }
    state = States::Chase;
}

void MyEnemy::StartIdle() {
    SetDestination(transform().position());
    if (anim) {
        anim->setInteger("State", 0);
        anim->setBool("isGrounded", false);
    }
    IdleTimer = 0.0f;
    IdleEndTime = random().range(3.0f, 5.0f);
    state = States::Idle;
}

void MyEnemy::StartJump() {
    if (agent) agent->setSpeed(runSpeed * 0.5f);
    if (anim) anim->setBool("Jump", true);
}

void MyEnemy::StartWalk() {
    RandomDestination();
    if (agent) agent->setSpeed(walkSpeed);
    if (anim) anim->setInteger("State", 1);
    state = States::Walk;
}

void MyEnemy::Repositioning() {
    if (random().value() > 0.5f)
        StartIdle();
    else
        StartWalk();
}

void MyEnemy::TargetExit(SceneObject*) {
    if (currentTarget)
        StartChase();
    else
        StartWalk();
}

void MyEnemy::AgentRun() {
    if (!agent) return;
    agent->updatePosition = true;
    agent->updateRotation = true;
    agent->setStopped(false);
}

void MyEnemy::AgentStop() {
    if (!agent) return;
    agent->updatePosition = false;
    agent->updateRotation = false;
    agent->setStopped(true);
}

void MyEnemy::HorseFootSteps1() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->AiHorseFootSound1();
}

void MyEnemy::HorseFootSteps2() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->AiHorseFootSound2();
}

void MyEnemy::HorseJump() {
    if (GamePlaySounds::instance) GamePlaySounds::instance->Jump();
}

void MyEnemy::PlaySoundWithPitch(std::shared_ptr<AudioClip> clip) {
    if (!sounder) return;
    sounder->setPitch(random().range(0.9f, 1.2f));
    sounder->playOneShot(clip);
}

void MyEnemy::RandomDestination() {
    glm::vec3 p = random().insideUnitSphere();
    SetDestination({startingPos.x + p.x * wanderRadius, transform().position().y, startingPos.z + p.z * wanderRadius});
}

void MyEnemy::SetDestination(glm::vec3 pos) {
    if (!agent) return;
    agent->setDestination(pos);
    targetDestination = agent->destination();
}

} // namespace hr
