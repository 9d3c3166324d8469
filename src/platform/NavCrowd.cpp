#include "platform/NavMesh.h"
// The crowd that moves the agents over the mesh, and their routes, planned whole and handed to
// the crowd in legs.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/Engine.h"
#include "platform/LibraryProbe.h"
#include "platform/NavAgent.h"
#include "platform/NavMeshInternal.h"
#include "platform/Scene.h"

namespace hr {

using namespace navmesh;

namespace {

// A per-step move longer than this is a teleport: the agent is placed afresh, not slid.
constexpr float kSlideLimit = 1.0f;
constexpr float kSlideTolerance = 0.05f;
constexpr float kArriveEpsilon = 0.05f;
constexpr float kTurnMinSpeed = 0.1f;
constexpr int kMaxRoute = 4096;
constexpr int kMaxStraight = 256;

// Length of a polyline starting at `from`.
float polylineLength(const float* from, const float* pts, int n) {
    float d = 0.0f;
    for (int i = 0; i < n; ++i) {
        d += dtVdist(from, &pts[i * 3]);
        from = &pts[i * 3];
    }
    return d;
}

// The agent's corners reach the end of its corridor; their length then, summed from the agent
// on. The sum stops at the first partial length for which enough(partial) holds, and the answer
// is then false: the caller only wanted to know whether the length is short enough to matter.
// Exact for any `enough` that stays true as its argument grows: each term is a distance between
// finite mesh points (never negative), so every rounded partial sum is at least the one before,
// and enough(whole length) would hold as well.
template <class Enough> bool cornersReachEndWithin(const dtCrowdAgent* ag, float& length, Enough enough) {
    if (ag->ncorners == 0 || !(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) return false;
    float d = 0.0f;
    const float* from = ag->npos;
    for (int i = 0; i < ag->ncorners; ++i) {
        d += dtVdist(from, &ag->cornerVerts[i * 3]);
        from = &ag->cornerVerts[i * 3];
        if (enough(d)) {
            length = d;
            return false;
        }
    }
    length = d;
    return true;
}

bool sameBits(glm::quat a, glm::quat b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z) &&
           std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

} // namespace

// ---- crowd ----

unsigned char NavigationSystem::crowdUpdateFlags() {
    // What a step costs, from bench_navigation on a 1 km x 20 m track (horses at 7 m/s): about
    // 2 to 3 us per agent, so 8 agents take 16 to 23 us, against 90 to 140 us for a bare
    // dtCrowd::update of the same agents given the whole way as one corridor. Where it goes:
    //  - the corridor: the funnel runs over all of it every step, hence the legs (planRoute);
    //  - obstacle avoidance, the one expensive steering part: low sampling quality (one
    //    adaptive pass of 5 directions x 2 rings, 11 samples instead of the default 75), and only
    //    for agents that had a neighbour in range last step (pushParams). Horses on a 20 m
    //    track pass each other wide and need no finer choice of velocity;
    //  - turn anticipation and visibility shortcuts are cheap (a few segment tests and one short
    //    raycast) and keep the horses off the polygon edges;
    //  - topology optimisation is left out: it runs sliced path searches every half second per
    //    agent and only helps on cluttered meshes, not on a track;
    //  - separation is left out: avoidance keeps agents apart, and the crowd resolves any overlap.
    // Each part works per agent over at most six neighbours, so the cost grows linearly.
    return DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_VIS;
}

void NavigationSystem::configureCrowd(dtCrowd& crowd) {
    dtQueryFilter* f = crowd.getEditableFilter(0);
    f->setIncludeFlags(kWalkable);
    f->setExcludeFlags(kBlocked);
    dtObstacleAvoidanceParams p = *crowd.getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 1;
    crowd.setObstacleAvoidanceParams(0, &p);
}

void NavigationSystem::fillAgentParams(dtCrowdAgentParams& p, float radius, float height, float speed,
                                       float acceleration) {
    std::memset(&p, 0, sizeof p);
    p.radius = std::max(radius, 0.01f);
    p.height = std::max(height, 0.01f);
    p.maxAcceleration = std::max(acceleration, 0.0f);
    p.maxSpeed = std::max(speed, 0.0f);
    // Neighbours and walls within 8 radii (about 5 m for a horse) steer the avoidance; a wider
    // range only adds wall segments and neighbours that the short horizon never reaches.
    p.collisionQueryRange = p.radius * 8.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 0.0f;
    p.updateFlags = crowdUpdateFlags();
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
}

void NavigationSystem::rebuildCrowd(int capacity) {
    ++meshVersion_;
    for (auto& r : agents_)
        if (r) r->crowdIndex_ = -1;
    crowd_.reset(); // the old crowd goes before the new one is made
    crowd_.reset(dtAllocCrowd());
    if (!crowd_ || !crowd_->init(capacity, crowdMaxAgentRadius(bakedSettings_), mesh_.get())) {
        crowd_.reset();
        crowdCapacity_ = 0;
        return;
    }
    crowdCapacity_ = capacity;
    configureCrowd(*crowd_);
    // Agents join in the order they were enabled, so a scene always fills the same slots.
    std::vector<Ref<NavAgent>> order = agents_;
    for (auto& r : order)
        if (r && r->crowdIndex_ < 0) addToCrowd(*r);
}

void NavigationSystem::addToCrowd(NavAgent& a) {
    if (!crowd_ || a.crowdIndex_ >= 0) return;
    glm::vec3 p = a.transform().position();
    dtCrowdAgentParams params;
    fillAgentParams(params, a.radius, a.height, a.speed, a.acceleration);
    int idx = crowd_->addAgent(&p.x, &params);
    if (idx < 0) {
        // Full: a crowd twice the size takes every agent again (this one included).
        rebuildCrowd(crowdCapacity_ * 2);
        return;
    }
    a.crowdIndex_ = idx;
    a.paramsPushed_ = false;
    a.lastWritten_ = p;
    a.lost_ = false;
    a.dropRoute(); // planned on the crowd it left
    a.applyRequest(true);
}

bool NavigationSystem::placeAgent(NavAgent& a, glm::vec3 p) {
    if (!crowd_ || a.crowdIndex_ < 0) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    const dtQueryFilter* filter = crowd_->getFilter(0);
    if (dtStatusFailed(query_->findNearestPoly(&p.x, crowd_->getQueryHalfExtents(), filter, &ref, nearest)) ||
        !ref)
        return false;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    ag->corridor.reset(ref, nearest);
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0.0f;
    ag->targetReplanTime = 0.0f;
    ag->nneis = 0;
    ag->ncorners = 0;
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->disp, 0, 0, 0);
    dtVcopy(ag->npos, nearest);
    ag->desiredSpeed = 0.0f;
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    a.lost_ = false;
    // The old corridor is gone: plan from here.
    if (a.hasDestination_) {
        a.arrived_ = false;
        a.requestMove();
    }
    return true;
}

void NavigationSystem::syncFromTransform(NavAgent& a) {
    glm::vec3 p = a.transform().position();
    // With updatePosition the object is where this system put it, unless someone moved it.
    if (a.updatePosition && p == a.lastWritten_) return;
    if (a.updatePosition) a.lastWritten_ = p;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    if (!ag->active) return;
    if (ag->state == DT_CROWDAGENT_STATE_INVALID) {
        a.lost_ = !placeAgent(a, p);
        return;
    }
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
    float dx = p.x - ag->npos[0], dz = p.z - ag->npos[2];
    if (dx == 0.0f && dz == 0.0f && p.y == ag->npos[1]) return;
    const glm::vec3 ext = queryHalfExtents();
    if (dx * dx + dz * dz <= kSlideLimit * kSlideLimit &&
        ag->corridor.movePosition(&p.x, query_.get(), crowd_->getFilter(0))) {
        // A short move slides the agent over the mesh and keeps its path.
        const float* r = ag->corridor.getPos();
        float ex = r[0] - p.x, ez = r[2] - p.z;
        dtVcopy(ag->npos, r);
        if (ex * ex + ez * ez <= kSlideTolerance * kSlideTolerance && std::fabs(r[1] - p.y) <= ext.y) {
            a.lost_ = false;
            return;
        }
    }
    // A jump or a teleport: put the agent down where the object is, if that is on the mesh.
    a.lost_ = !placeAgent(a, p);
}

void NavigationSystem::pushParams(NavAgent& a) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    // The whole set only when a field it comes from changed; the crowd keeps it between steps.
    if (!a.paramsPushed_ || a.radius != a.pushedRadius_ || a.height != a.pushedHeight_ ||
        a.speed != a.pushedSpeed_ || a.acceleration != a.pushedAcceleration_) {
        fillAgentParams(ag->params, a.radius, a.height, a.speed, a.acceleration);
        a.paramsPushed_ = true;
        a.pushedRadius_ = a.radius, a.pushedHeight_ = a.height;
        a.pushedSpeed_ = a.speed, a.pushedAcceleration_ = a.acceleration;
    }
    dtCrowdAgentParams& p = ag->params;
    p.maxSpeed = std::max(a.speed, 0.0f);
    p.updateFlags = crowdUpdateFlags();
    // Braking: the highest speed from which the agent can still stop at the stopping distance,
    // known once the end of the path is among its next corners.
    // Each step below grows with the length, so once a part of the corners' length already
    // allows the top speed, the whole of it does as well and the rest is not summed.
    const float stopAt = std::max(a.stoppingDistance, 0.0f);
    auto brakingSpeed = [&](float d) {
        float room = std::max(0.0f, d - stopAt);
        return std::sqrt(2.0f * p.maxAcceleration * room);
    };
    float d = 0.0f;
    if (a.autoBraking && a.waypoint_ < 0 && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
        cornersReachEndWithin(ag, d, [&](float partial) { return !(brakingSpeed(partial) < p.maxSpeed); }))
        p.maxSpeed = std::min(p.maxSpeed, brakingSpeed(d));
    // Avoidance only where there is someone to avoid: the crowd found no neighbour within the
    // query range last step, so this step steers straight along the path (walls are kept by
    // the eroded mesh and the corridor). Saves the sampling for a lone horse and keeps its
    // heading exact instead of rounded to the sampling pattern.
    if (ag->nneis == 0) p.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
}

void NavigationSystem::writeToTransform(NavAgent& a, float dt) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    if (!ag->active || ag->state != DT_CROWDAGENT_STATE_WALKING || a.lost_) return;
    glm::vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);

    if (a.hasDestination_ && !a.stopped_) {
        float arriveAt = std::max(a.stoppingDistance, kArriveEpsilon);
        float d = 0.0f;
        // Only whether the length is within arriveAt matters: the sum stops once it is past.
        if (!a.arrived_ && a.waypoint_ < 0 && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
            ag->corridor.getLastPoly() == ag->targetRef &&
            cornersReachEndWithin(ag, d, [&](float partial) { return !(partial <= arriveAt); })) {
            if (d <= arriveAt) {
                a.arrived_ = true;
                crowd_->resetMoveTarget(a.crowdIndex_);
            }
        } else if (a.arrived_ && glm::distance(pos, a.destination_) > arriveAt + a.radius) {
            // Pushed away from where it stopped: walk back.
            a.arrived_ = false;
            a.requestMove();
        }
    }

    // Position and turn go to the transform in one write: each write marks the horse's whole
    // hierarchy as moved.
    Transform& t = a.transform();
    bool turn = false;
    glm::quat rotation{1, 0, 0, 0};
    if (a.updateRotation) {
        float vx = ag->vel[0], vz = ag->vel[2];
        if (vx * vx + vz * vz > kTurnMinSpeed * kTurnMinSpeed) {
            // The heading is read from the rotation as it stands; a rotation the same to the bit as
            // the one last read (no turn was written since) gives the same heading.
            glm::quat q = t.rotation();
            if (!a.headingKnown_ || !sameBits(q, a.headingFrom_)) {
                glm::vec3 f = q * glm::vec3(0, 0, 1);
                a.heading_ = std::atan2(f.x, f.z) * math::kRad2Deg;
                a.headingFrom_ = q;
                a.headingKnown_ = true;
            }
            float current = a.heading_;
            float target = std::atan2(vx, vz) * math::kRad2Deg;
            float delta = math::deltaAngle(current, target);
            float step = std::max(a.angularSpeed, 0.0f) * dt;
            delta = std::clamp(delta, -step, step);
            turn = std::fabs(delta) > 1e-4f;
            if (turn) rotation = math::angleAxis(current + delta, glm::vec3(0, 1, 0));
        }
    }
    if (a.updatePosition) {
        if (!a.groundKnown_ || pos != a.groundFrom_ || a.groundVersion_ != meshVersion_) {
            a.groundFrom_ = pos;
            a.groundAt_ = onGround(pos);
            a.groundVersion_ = meshVersion_;
            a.groundKnown_ = true;
        } else if (!turn && !t.parent() && t.position() == a.groundAt_) {
            // Standing where it stood: writing the same place again would only mark it moved.
            a.lastWritten_ = a.groundAt_;
            return;
        }
        if (turn)
            t.setPositionAndRotation(a.groundAt_, rotation);
        else
            t.setPosition(a.groundAt_);
        // A root keeps the position it is given as it is; under a parent it goes through a matrix.
        a.lastWritten_ = t.parent() ? t.position() : a.groundAt_;
    } else if (turn) {
        t.setRotation(rotation);
    }
}

void NavigationSystem::navigate(float dt) {
    if (!ensureBaked() || !crowd_ || dt <= 0.0f) return;
    for (auto& r : agents_) {
        NavAgent* a = r.get();
        if (!a || a->crowdIndex_ < 0) continue;
        syncFromTransform(*a);
        advanceRoute(*a);
        pushParams(*a);
    }
    {
        LibraryProbeScope probe(scene_.engine().libraryProbe(), LibraryCall::Step);
        crowd_->update(dt, nullptr);
    }
    for (auto& r : agents_) {
        NavAgent* a = r.get();
        if (!a || a->crowdIndex_ < 0) continue;
        if (a->planning_) {
            unsigned char st = crowd_->getAgent(a->crowdIndex_)->targetState;
            a->planning_ = st == DT_CROWDAGENT_TARGET_REQUESTING ||
                           st == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                           st == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
        }
        writeToTransform(*a, dt);
    }
}

// ---- routes ----
//
// The crowd keeps an agent's path in a corridor and runs the funnel over all of it every step to
// find the next corners; down a straight kilometre of track that is every polygon to the finish,
// about 12 us per agent and step. So the whole way is planned here once per request, and the
// crowd is given a target at most kLegPolys polygons along it; when the agent's corridor is down
// to half of that, the target moves half a leg on. The last leg targets the destination itself,
// so arrival, partial paths and the crowd's own re-planning work as for a short walk.

void NavigationSystem::planRoute(NavAgent& a) {
    a.route_.clear();
    a.waypoint_ = -1;
    a.planning_ = false;
    if (!crowd_ || a.crowdIndex_ < 0 || a.stopped_ || !a.hasDestination_) return;
    a.planning_ = true;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    dtPolyRef start = ag->state == DT_CROWDAGENT_STATE_WALKING ? ag->corridor.getFirstPoly() : 0;
    if (start) {
        routeScratch_.resize(kMaxRoute);
        int n = 0;
        {
            LibraryProbeScope probe(scene_.engine().libraryProbe(), LibraryCall::Query);
            query_->findPath(start, a.destinationRef_, ag->npos, &a.destination_.x, crowd_->getFilter(0),
                             routeScratch_.data(), &n, kMaxRoute);
        }
        if (n > kLegPolys) {
            a.route_.assign(routeScratch_.begin(), routeScratch_.begin() + n);
            issueWaypoint(a, kLegPolys - 1);
            return;
        }
    }
    crowd_->requestMoveTarget(a.crowdIndex_, a.destinationRef_, &a.destination_.x);
}

void NavigationSystem::issueWaypoint(NavAgent& a, int index) {
    dtPolyRef ref = a.route_[static_cast<size_t>(index)];
    float p[3];
    // The point of that polygon nearest to the destination: its far side, ahead on the way.
    if (dtStatusFailed(query_->closestPointOnPoly(ref, &a.destination_.x, p, nullptr))) {
        a.route_.clear();
        a.waypoint_ = -1;
        crowd_->requestMoveTarget(a.crowdIndex_, a.destinationRef_, &a.destination_.x);
        return;
    }
    a.waypoint_ = index;
    crowd_->requestMoveTarget(a.crowdIndex_, ref, p);
}

void NavigationSystem::advanceRoute(NavAgent& a) {
    if (a.waypoint_ < 0) return;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
    if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
        planRoute(a);
        return;
    }
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() > kLegPolys / 2) return;
    int next = a.waypoint_ + kLegPolys / 2;
    if (next >= static_cast<int>(a.route_.size()) - 1) {
        a.route_.clear();
        a.waypoint_ = -1;
        crowd_->requestMoveTarget(a.crowdIndex_, a.destinationRef_, &a.destination_.x);
    } else {
        issueWaypoint(a, next);
    }
}

float NavigationSystem::routeLength(const NavAgent& a) const {
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    std::vector<dtPolyRef> polys(ag->corridor.getPath(),
                                 ag->corridor.getPath() + ag->corridor.getPathCount());
    if (a.waypoint_ >= 0 && !polys.empty() && polys.back() == a.route_[static_cast<size_t>(a.waypoint_)])
        polys.insert(polys.end(), a.route_.begin() + a.waypoint_ + 1, a.route_.end());
    float end[3];
    dtVcopy(end, &a.destination_.x);
    if (polys.empty()) return dtVdist(ag->npos, end);
    if (polys.back() != a.destinationRef_)
        query_->closestPointOnPoly(polys.back(), &a.destination_.x, end, nullptr);
    float pts[kMaxStraight * 3];
    unsigned char flags[kMaxStraight];
    dtPolyRef refs[kMaxStraight];
    int n = 0;
    query_->findStraightPath(ag->npos, end, polys.data(), static_cast<int>(polys.size()), pts, flags, refs,
                             &n, kMaxStraight);
    if (n == 0) return dtVdist(ag->npos, end);
    // A path with more corners than the buffer holds goes on in a straight line (an estimate).
    return polylineLength(ag->npos, pts, n) + dtVdist(&pts[(n - 1) * 3], end);
}

} // namespace hr
