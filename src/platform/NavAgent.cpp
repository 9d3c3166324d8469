/*
 * Connects a scene object to its agent in the Detour crowd. A target is first projected onto the
 * mesh, then stored as the destination, and requestMove asks the navigation system to plan a route
 * to it. The request, the destination and the crowd's own target are separate states: a request
 * can wait for a bake, and a destination outlives a stop. Queries read the crowd agent through
 * crowdIndex_, where a negative value means there is none, so each checks system, crowd and index
 * before using it.
 */
#include "platform/NavAgent.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include "platform/NavMesh.h"
#include "platform/Scene.h"

namespace hr {

namespace {

// True while the crowd is following or still searching for a target. In the other states, such as
// none or failed, the same destination has to be requested again.
bool requestAlive(const dtCrowdAgent* ag) {
    switch (ag->targetState) {
    case DT_CROWDAGENT_TARGET_VALID:
    case DT_CROWDAGENT_TARGET_REQUESTING:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
        return true;
    default:
        return false;
    }
}

} // namespace

// Looks the system up and remembers it, but may return null, so callers must check. ownSystem is
// the variant for callers that need a system to exist.
NavigationSystem* NavAgent::system() const {
    if (NavigationSystem* s = system_.get()) return s;
    NavigationSystem* s = scene().findSystem<NavigationSystem>();
    system_.reset(s);
    return s;
}

NavigationSystem& NavAgent::ownSystem() {
    if (NavigationSystem* s = system_.get()) return *s;
    NavigationSystem& s = scene().system<NavigationSystem>();
    system_.reset(&s);
    return s;
}

void NavAgent::onEnable() {
    ownSystem().addAgent(*this);
}

void NavAgent::onDisable() {
    if (NavigationSystem* s = system()) s->removeAgent(*this);
}

void NavAgent::requestMove() {
    NavigationSystem* sys = system();
    // With any of these unmet nothing is planned, but the destination stays stored, so a later
    // call can still start the move.
    if (stopped_ || !hasDestination_ || crowdIndex_ < 0 || !sys || !sys->detourCrowd()) return;
    sys->planRoute(*this);
}

void NavAgent::dropRoute() {
    route_.clear();
    // remainingDistance takes a negative waypoint as leave to measure by the crowd's corners
    // alone.
    waypoint_ = -1;
    planning_ = false;
}

bool NavAgent::project(NavigationSystem& sys, glm::vec3 target, glm::vec3& onMesh, unsigned int& ref) {
    // The remembered result holds only for exactly this target on this version of the mesh; a new
    // version forces a fresh projection. Failures are not remembered, so a point off the mesh is
    // searched for again on each call.
    if (projectionKnown_ && target == projectedFrom_ && sys.meshVersion() == projectedVersion_) {
        onMesh = projectedTo_;
        ref = projectedRef_;
        return true;
    }
    if (!sys.projectPoint(target, onMesh, ref)) return false;
    projectionKnown_ = true;
    projectedFrom_ = target;
    projectedTo_ = onMesh;
    projectedRef_ = ref;
    projectedVersion_ = sys.meshVersion();
    return true;
}

// Projects the target kept by setDestination. Returns false when there is no baked mesh, no
// request, or no mesh point for it.
bool NavAgent::applyRequest(bool force) {
    NavigationSystem* sys = system();
    if (!sys || !sys->isBaked() || !hasRequest_) return false;
    glm::vec3 p;
    unsigned int ref = 0;
    return project(*sys, requested_, p, ref) && applyProjected(*sys, p, ref, force);
}

bool NavAgent::applyProjected(NavigationSystem& sys, glm::vec3 p, unsigned int ref, bool force) {
    // Compared before the fields are overwritten. The polygon reference counts too, so the same
    // point on another polygon is a new destination.
    bool same = hasDestination_ && p == destination_ && ref == destinationRef_;
    destination_ = p;
    destinationRef_ = ref;
    hasDestination_ = true;
    if (same && !force) {
        // A rival gives its target again every frame: keep the path already planned.
        dtCrowd* crowd = sys.detourCrowd();
        // An arrived or stopped agent needs no new route for the same destination. If the crowd's
        // request has died, control falls through and plans again.
        if (arrived_ || stopped_ || (crowd && crowdIndex_ >= 0 && requestAlive(crowd->getAgent(crowdIndex_))))
            return true;
    }
    // Cleared even while stopped, when requestMove does nothing, so that setStopped(false) will
    // start the move to the new destination.
    arrived_ = false;
    requestMove();
    return true;
}

bool NavAgent::setDestination(glm::vec3 target) {
    NavigationSystem& sys = ownSystem();
    // False here means only that no move has begun; the raw target is still kept for applyRequest.
    if (!isActiveAndEnabled() || !sys.ensureBaked()) {
        // Kept: enabling the agent, or the bake, projects it then.
        requested_ = target;
        hasRequest_ = true;
        return false;
    }
    // A rival names the same target every frame: when it projects (as remembered) onto the
    // destination already held and the crowd's request for it is still alive, this is all that
    // project() and applyProjected() would do, without their calls.
    if (projectionKnown_ && hasDestination_ && !arrived_ && !stopped_ && target == projectedFrom_ &&
        sys.meshVersion() == projectedVersion_ && projectedTo_ == destination_ &&
        projectedRef_ == destinationRef_ && crowdIndex_ >= 0) {
        dtCrowd* crowd = sys.detourCrowd();
        if (crowd && requestAlive(crowd->getAgent(crowdIndex_))) {
            requested_ = target;
            hasRequest_ = true;
            // Equal floats can differ in bits: 0.0 and -0.0 compare equal.
            destination_ = projectedTo_; // the same value; its bits too, as applyProjected writes them
            return true;
        }
    }
    glm::vec3 p;
    unsigned int ref = 0;
    // A target that cannot be projected leaves the earlier request and destination in force.
    if (!project(sys, target, p, ref)) return false;
    requested_ = target;
    hasRequest_ = true;
    return applyProjected(sys, p, ref, false);
}

glm::vec3 NavAgent::destination() const {
    if (!hasDestination_) return transform().position();
    NavigationSystem* sys = system();
    return sys ? sys->onGround(destination_) : destination_;
}

// Forgets the target at every level, including the crowd's. The stopped flag is left alone, so a
// stopped agent stays stopped after this.
void NavAgent::resetPath() {
    hasRequest_ = false;
    hasDestination_ = false;
    arrived_ = false;
    dropRoute();
    NavigationSystem* sys = system();
    if (sys && sys->detourCrowd() && crowdIndex_ >= 0) sys->detourCrowd()->resetMoveTarget(crowdIndex_);
}

void NavAgent::setStopped(bool stopped) {
    if (stopped_ == stopped) return;
    stopped_ = stopped;
    NavigationSystem* sys = system();
    if (!sys || !sys->detourCrowd() || crowdIndex_ < 0) return;
    // Stopping drops the route but keeps the destination, so resuming plans afresh from wherever
    // the agent then is. An agent that had already arrived stays put.
    if (stopped) {
        dropRoute();
        sys->detourCrowd()->resetMoveTarget(crowdIndex_); // slows down at its acceleration
    } else if (!arrived_)
        requestMove();
}

// The navigation step hands the new speed to the crowd before it moves the agent.
void NavAgent::setSpeed(float s) {
    speed = s;
}

float NavAgent::remainingDistance() const {
    if (!hasDestination_) return 0.0f;
    NavigationSystem* sys = system();
    dtCrowd* crowd = sys ? sys->detourCrowd() : nullptr;
    // Without a crowd agent the straight line from the object's own position has to do.
    if (!crowd || crowdIndex_ < 0) return glm::distance(transform().position(), destination());
    const dtCrowdAgent* ag = crowd->getAgent(crowdIndex_);
    glm::vec3 from(ag->npos[0], ag->npos[1], ag->npos[2]);
    // No usable corridor in these states, so this is the straight-line distance, which can be
    // shorter than the way actually walked.
    if (stopped_ || arrived_ || ag->state != DT_CROWDAGENT_STATE_WALKING ||
        ag->targetState != DT_CROWDAGENT_TARGET_VALID)
        return glm::distance(from, destination_);
    // Near the end the next corners hold it; otherwise follow the corridor and the route.
    if (waypoint_ < 0 && ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
        float d = 0.0f;
        const float* prev = ag->npos;
        // Adds up the legs from the agent through each corner, stored as three floats apiece: legs
        // of 2, 3 and 4 give 9.
        for (size_t i = 0; i < size_t(ag->ncorners); ++i) {
            d += dtVdist(prev, &ag->cornerVerts[i * 3]);
            prev = &ag->cornerVerts[i * 3];
        }
        return d;
    }
    return sys->routeLength(*this);
}

bool NavAgent::pathPending() const {
    NavigationSystem* sys = system();
    if (!sys || !sys->detourCrowd() || crowdIndex_ < 0) return false;
    // Moving a long route's target on is not a new search: only a fresh request counts.
    unsigned char s = sys->detourCrowd()->getAgent(crowdIndex_)->targetState;
    // planning_ tells a fresh request from a target being moved along a route, since both put the
    // crowd in these states.
    return planning_ &&
           (s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
            s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
}

glm::vec3 NavAgent::velocity() const {
    NavigationSystem* sys = system();
    if (!sys || !sys->detourCrowd() || crowdIndex_ < 0) return glm::vec3(0.0f);
    const dtCrowdAgent* ag = sys->detourCrowd()->getAgent(crowdIndex_);
    // An agent off the mesh or crossing an off-mesh link is not in the walking state, and so
    // reports zero.
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) return glm::vec3(0.0f);
    return {ag->vel[0], ag->vel[1], ag->vel[2]};
}

bool NavAgent::warp(glm::vec3 pos) {
    if (!isActiveAndEnabled()) return false;
    NavigationSystem& sys = ownSystem();
    if (!sys.ensureBaked() || !sys.placeAgent(*this, pos)) return false;
    // Read only after placeAgent has succeeded, as the crowd's position may differ from the one
    // asked for; the object is put where the agent really landed.
    const dtCrowdAgent* ag = sys.detourCrowd()->getAgent(crowdIndex_);
    transform().setPosition(sys.onGround(glm::vec3(ag->npos[0], ag->npos[1], ag->npos[2])));
    // Read back from the transform rather than copied from the argument, so it matches what
    // position() now reports.
    lastWritten_ = transform().position();
    return true;
}

bool NavAgent::isOnNavMesh() const {
    NavigationSystem* sys = system();
    if (!sys || !sys->detourCrowd() || crowdIndex_ < 0 || lost_) return false;
    return sys->detourCrowd()->getAgent(crowdIndex_)->state == DT_CROWDAGENT_STATE_WALKING;
}

} // namespace hr
