#pragma once
// The pieces of a rival's jump off the navigation mesh, for content to call: a test for a clear
// column above and a clear stretch ahead (room to jump), the distance to a chosen object, one
// frame's step along an arc from a start point to a landing point, and switching the agent off
// half a second after being asked. It runs nothing on its own.
//
// Whoever drives a jump with it sets jumpStartPoint, jumpLandPoint and startTime, starts
// OffNavMesh, calls HandleAirMovment once per frame until endJump, then enables the agent again.
#include "platform/Registry.h"

namespace hr {

class NavAgent;
class MyEnemy;

class AIJump : public Component {
public:
    float jumpSpeed = 2.0f; // seconds the arc takes from start to landing
    bool hasRoomToJump = false;
    glm::vec3 jumpLandPoint{0.0f};
    glm::vec3 jumpStartPoint{0.0f}; // becomes the landing point on landing
    float startTime = 0.0f;         // air time at which the arc starts
    float jumpTimerReset = 0.0f;    // air time accumulated by the arc steps since the last landing
    bool startJump = false;
    bool endJump = false;
    bool jumpResetNavMesh = false;
    Ref<Transform> target;
    float distToTarget = 0.0f;
    bool testJump = false;
    Ref<SceneObject> TempCube;
    float testLenght = 0.0f; // length of both rays of the jump-room test
    bool showJumpArea = false;
    Ref<NavAgent> agent;
    Ref<MyEnemy> character;

    // Every layer but the one the jump-room test ignores.
    static constexpr int kRoomMask = ~(1 << 8);

    void onStart() override;

    void GetTargetDist();
    void TestRoomForJump();

    static void reflect(TypeBuilder<AIJump>& t);

private:
    void HandleAirMovment();
    Routine OffNavMesh();
    void drawRay(glm::vec3 from, glm::vec3 along, bool room);
};

} // namespace hr
