#include "rivals/AIJump.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Layers.h"
#include "platform/Math.h"
#include "platform/NavAgent.h"
#include "platform/PhysicsWorld.h"
#include "rivals/MyEnemy.h"

namespace hr {

static_assert(AIJump::kRoomMask == ~(1 << Layers::kJumpIgnore) && AIJump::kRoomMask == -257);

void AIJump::reflect(TypeBuilder<AIJump>& t) {
    t.field("jumpSpeed", &AIJump::jumpSpeed)
        .field("target", &AIJump::target)
        .field("distToTarget", &AIJump::distToTarget)
        .field("testJump", &AIJump::testJump)
        .field("TempCube", &AIJump::TempCube)
        .field("testLenght", &AIJump::testLenght)
        .field("showJumpArea", &AIJump::showJumpArea)
        .method("GetTargetDist", &AIJump::GetTargetDist)
        .method("TestRoomForJump", &AIJump::TestRoomForJump)
        .method("HandleAirMovment", &AIJump::HandleAirMovment)
        .method("OffNavMesh", &AIJump::OffNavMesh);
}

void AIJump::onStart() {
    agent.reset(getComponent<NavAgent>());
    character.reset(getComponent<MyEnemy>());
}

void AIJump::GetTargetDist() {
    if (target) distToTarget = glm::distance(transform().position(), target->position());
}

// A clear column of height L above the rival (from half a unit over its feet), then a clear
// stretch of length L ahead at its top.
void AIJump::TestRoomForJump() {
    const float L = testLenght;
    const glm::vec3 p = transform().position();
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 fwd = transform().forward();
    const glm::vec3 lift(0.0f, 0.5f, 0.0f);
    const glm::vec3 aheadFrom = p + up * L + lift;
    const glm::vec3 columnFrom = p + lift;

    RaycastHit hit;
    bool blocked = Physics::raycast(scene(), aheadFrom, fwd, hit, L, kRoomMask);
    if (!blocked) blocked = Physics::raycast(scene(), columnFrom, up, hit, L, kRoomMask);
    hasRoomToJump = !blocked;

    drawRay(aheadFrom, fwd * L, hasRoomToJump);
    drawRay(columnFrom, up * L, hasRoomToJump);
}

// Debug lines of the development view: written to the log with their colour.
void AIJump::drawRay(glm::vec3 from, glm::vec3 along, bool room) {
    char line[160];
    std::snprintf(line, sizeof line, "jump room ray (%.2f, %.2f, %.2f) + (%.2f, %.2f, %.2f) %s", from.x,
                  from.y, from.z, along.x, along.y, along.z, room ? "green" : "red");
    debugLog(line);
}

// Around a centre half-way between the points and one unit lower, so equal heights give a
// circular arc; the vector interpolation turns by the fraction of the angle and blends lengths.
void AIJump::HandleAirMovment() {
    glm::vec3 centre = (jumpStartPoint + jumpLandPoint) * 0.5f;
    centre.y -= 1.0f;
    // A zero length lands at once rather than dividing by zero.
    float f = jumpSpeed > 0.0f ? (jumpTimerReset - startTime) / jumpSpeed : 1.0f;
    jumpTimerReset += clock().deltaTime();
    glm::vec3 pos = centre + math::slerpVector(jumpStartPoint - centre, jumpLandPoint - centre, f);
    transform().setPosition(pos);
    if (glm::distance(pos, jumpLandPoint) < 0.5f) {
        endJump = true;
        jumpStartPoint = jumpLandPoint;
        jumpTimerReset = 0.0f;
    }
}

// The agent lets go half a second later, so the arc can carry the rival freely.
Routine AIJump::OffNavMesh() {
    co_await seconds(0.5f);
    if (agent) agent->setEnabled(false);
}

} // namespace hr
