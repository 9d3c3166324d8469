#include "rivals/RivalLeap.h"

#include <cstdio>

#include "locomotion/MyBaseController.h"
#include "platform/Animator.h"
#include "platform/Collider.h"
#include "platform/NavAgent.h"
#include "race/GameManager.h"
#include "rivals/AIJump.h"
#include "rivals/MyEnemyOld.h"

namespace hr {

void RivalLeap::reflect(TypeBuilder<RivalLeap>& t) {
    t.field("riderAnimator", &RivalLeap::riderAnimator)
        .method("StartRace", &RivalLeap::StartRace)
        .method("GameOver", &RivalLeap::GameOver)
        .method("JumpDone", &RivalLeap::JumpDone);
}

void RivalLeap::onStart() {
    brain.reset(getComponent<MyEnemyOld>());
    jumper.reset(getComponent<AIJump>());
    agent.reset(getComponent<NavAgent>());
    anim.reset(getComponent<Animator>());
}

void RivalLeap::onTriggerEnter(Collider& other) {
    if (phase != Phase::Running || !other.sceneObject().compareTag("RivalLeap")) return;
    Transform* to = nullptr;
    for (Transform* c : other.transform().children())
        if (c->sceneObject().name() == "Landing") to = c;
    if (!to) {
        reportContentError("RivalLeap: the take-off zone '" + other.sceneObject().name() +
                           "' has no child named \"Landing\"");
        return;
    }
    landing.reset(to);
    letGo = false;
    phase = Phase::TakingOff;
}

void RivalLeap::onFrame() {
    if (!brain || !jumper) return;
    switch (phase) {
    case Phase::Waiting: {
        // The spawner starts its rivals on the frame of the release; one placed otherwise starts
        // on the next frame, when it sees the player's horse released.
        auto* gm = GameManager::inst.get();
        if (gm && gm->horseController && gm->horseController->hasStarted()) StartRace();
        break;
    }
    case Phase::TakingOff:
        if (!landing) {
            phase = Phase::Running;
            break;
        }
        if (!letGo) {
            // Until there is room the rival stays on its mesh (at the bank at worst) and tries again.
            jumper->TestRoomForJump();
            if (!jumper->hasRoomToJump) break;
            letGo = true;
            brain->Jump();
            jumper->startRoutine("OffNavMesh");
        }
        // Half a second later the agent lets go; the arc starts from there.
        if (!agent || !agent->enabled()) startArc();
        break;
    case Phase::Airborne:
        if (!landing) {
            land();
            break;
        }
        jumper->typeInfo()->invoke(*jumper, "HandleAirMovment");
        if (jumper->endJump) land();
        break;
    case Phase::Running:
    case Phase::Halted:
        break;
    }
}

void RivalLeap::StartRace() {
    if (phase != Phase::Waiting || !brain) return;
    brain->StartRace();
    if (riderAnimator) riderAnimator->setBool("RGallop", true);
    phase = Phase::Running;
}

void RivalLeap::GameOver() {
    if (phase == Phase::Halted) return;
    // Committed to a leap (the agent is letting go or gone): finish the arc, then stop.
    if (phase == Phase::Airborne || (phase == Phase::TakingOff && letGo)) {
        halting = true;
        return;
    }
    halt();
}

// As the newer brain's GameOver: dead, and idle where it stands, for good.
void RivalLeap::halt() {
    phase = Phase::Halted;
    halting = false;
    landing.reset();
    if (!brain) return;
    brain->dead = true;
    brain->StartIdle();
}

// From where the rival is to the landing point at its own place across the track.
void RivalLeap::startArc() {
    glm::vec3 here = transform().position();
    glm::vec3 across = landing->right();
    float side = glm::dot(here - landing->position(), across);
    jumper->jumpStartPoint = here;
    jumper->jumpLandPoint = landing->position() + across * side;
    jumper->startTime = jumper->jumpTimerReset;
    jumper->endJump = false;
    phase = Phase::Airborne;
}

void RivalLeap::land() {
    glm::vec3 p = transform().position();
    char line[96];
    std::snprintf(line, sizeof line, "leap landed at (%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    debugLog(line);
    if (agent) agent->setEnabled(true);
    ++leaps;
    landing.reset();
    phase = Phase::Running;
    JumpDone();
    if (halting) halt();
}

void RivalLeap::JumpDone() {
    if (phase == Phase::TakingOff || phase == Phase::Airborne) return; // the leap is not over yet
    brain->Jumpfalse();
    if (anim) anim->setBool("Jump", false);
    if (phase == Phase::Running) brain->StartRace();
}

} // namespace hr
