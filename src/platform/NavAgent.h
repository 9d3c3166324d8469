#pragma once
// A horse (or anything) that walks the navigation mesh, riding a DetourCrowd agent.
//   {"type": "NavAgent", "speed": 7, "acceleration": 8, "stoppingDistance": 1.5}
//
// Enabling the component puts its crowd agent on the mesh where the object stands; disabling
// takes it off (a disabled agent does nothing). The destination and the stopped flag survive a
// disable: enabling again walks on toward the destination from wherever the object now is.
//
// Each navigation step (frame step 6) the crowd moves the agent; with updatePosition the object's
// world position follows it, with updateRotation the object turns toward its velocity at no more
// than angularSpeed. Without updatePosition the agent follows the object instead: it starts each
// step from the object's position (projected onto the mesh), so code that carries the object
// (a jump arc) hands it back to the crowd where it lands. Moving the object from outside while
// updatePosition is on does the same: the agent continues from there.
#include <vector>

#include "platform/Registry.h"

namespace hr {

class NavigationSystem;

class NavAgent : public Component {
public:
    float speed = 3.5f;          // top speed, m/s
    float acceleration = 8.0f;   // m/s^2, also used for braking
    float angularSpeed = 120.0f; // deg/s
    float radius = 0.6f;         // for keeping clear of other agents (the mesh keeps the baked radius)
    float height = 2.0f;
    float stoppingDistance = 0.0f; // the walk ends this far from the destination
    bool autoBraking = true;       // slow down in time to stop at the stopping distance
    bool updatePosition = true;
    bool updateRotation = true;

    // Projects the target onto the mesh and walks there (unless stopped). False when no mesh
    // point is near enough; the previous destination then stays. The same point given again
    // every frame does not restart the path. A disabled agent, or one in a scene without a mesh
    // yet, keeps the target (and returns false) and walks there once it is on a mesh.
    bool setDestination(glm::vec3 target);
    // The projected destination; the object's position when it has none.
    glm::vec3 destination() const;
    bool hasDestination() const { return hasDestination_; }
    // Forgets the destination; the agent slows to a stop.
    void resetPath();

    bool isStopped() const { return stopped_; }
    // Stopping keeps the destination; resuming walks on toward it.
    void setStopped(bool stopped);
    void setSpeed(float s);

    // Along the path to the destination (an estimate in a straight line while the path is still
    // being searched, or while stopped); 0 without a destination.
    float remainingDistance() const;
    bool pathPending() const;
    // Within stoppingDistance of the destination (within 5 cm when that is 0).
    bool hasArrived() const { return arrived_; }
    glm::vec3 velocity() const;
    // Moves the agent and its object to the mesh point nearest to pos; false when none is near.
    bool warp(glm::vec3 pos);
    bool isOnNavMesh() const;

    void onEnable() override;
    void onDisable() override;

    static void reflect(TypeBuilder<NavAgent>& t) {
        t.field("speed", &NavAgent::speed)
            .field("acceleration", &NavAgent::acceleration)
            .field("angularSpeed", &NavAgent::angularSpeed)
            .field("radius", &NavAgent::radius)
            .field("height", &NavAgent::height)
            .field("stoppingDistance", &NavAgent::stoppingDistance)
            .field("autoBraking", &NavAgent::autoBraking)
            .field("updatePosition", &NavAgent::updatePosition)
            .field("updateRotation", &NavAgent::updateRotation)
            .method("SetStopped", &NavAgent::setStopped)
            .method("SetSpeed", &NavAgent::setSpeed)
            .method("ResetPath", &NavAgent::resetPath);
    }

private:
    friend class NavigationSystem;
    // The scene's system, held once found: a rival asks for it several times a frame. Null while
    // the scene has none yet.
    NavigationSystem* system() const;
    // The same, made when the scene has none yet.
    NavigationSystem& ownSystem();
    // Projects `requested_` and hands it to the crowd; the system calls it after a bake too.
    bool applyRequest(bool force);
    // The same with `requested_` already projected to onMesh on polygon ref.
    bool applyProjected(NavigationSystem& sys, glm::vec3 onMesh, unsigned int ref, bool force);
    void requestMove();
    void dropRoute();
    // projectPoint, remembered for the last target: a rival names the same target every frame.
    bool project(NavigationSystem& sys, glm::vec3 target, glm::vec3& onMesh, unsigned int& ref);

    mutable Ref<NavigationSystem> system_; // empties if the system goes before the agent
    int crowdIndex_ = -1;
    bool hasRequest_ = false; // a destination was asked for (kept to project again)
    glm::vec3 requested_{0.0f};
    bool hasDestination_ = false; // requested_ projected onto the mesh
    glm::vec3 destination_{0.0f};
    unsigned int destinationRef_ = 0;
    bool stopped_ = false;
    bool arrived_ = false;
    bool lost_ = false;     // the object stands where no mesh is near: the agent waits
    bool planning_ = false; // a new request whose first leg the crowd is still searching
    // A long way is planned whole and walked in legs: the crowd's target is route_[waypoint_],
    // a few polygons ahead, moved on as the agent nears it (-1: the crowd goes to the destination).
    std::vector<unsigned int> route_;
    int waypoint_ = -1;
    glm::vec3 lastWritten_{0.0f}; // the position this agent last gave its object
    // The ground under the last mesh point written, for the system's meshVersion(): an agent
    // standing still (the countdown, arrived) needs no new lookup.
    glm::vec3 groundFrom_{0.0f}, groundAt_{0.0f};
    uint64_t groundVersion_ = 0;
    bool groundKnown_ = false;
    // Whether the crowd holds this agent's params as pushed last step (radius, height, speed,
    // acceleration below); then only the per-step parts are written.
    bool paramsPushed_ = false;
    float pushedRadius_ = 0.0f, pushedHeight_ = 0.0f, pushedSpeed_ = 0.0f, pushedAcceleration_ = 0.0f;
    // The heading last read from the object's rotation, and that rotation.
    bool headingKnown_ = false;
    glm::quat headingFrom_{1.0f, 0.0f, 0.0f, 0.0f};
    float heading_ = 0.0f;
    bool projectionKnown_ = false;
    glm::vec3 projectedFrom_{0.0f}, projectedTo_{0.0f};
    unsigned int projectedRef_ = 0;
    uint64_t projectedVersion_ = 0;
};

} // namespace hr
