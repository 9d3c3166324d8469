#include "rivals/RacingLine.h"

#include <algorithm>

#include "platform/Scene.h"
#include "race/TrackPath.h"

namespace hr {

void RacingLine::onCreate() {
    // Spawned rivals are created at their start place: the lane is taken from there.
    findTrack(transform().position());
}

bool RacingLine::findTrack(glm::vec3 pos) {
    if (track_) return true;
    if (searched_) return false;
    searched_ = true;
    track_.reset(scene().findComponent<TrackPath>());
    TrackPath* track = track_.get();
    if (!track) return false;
    float half = std::max(0.0f, track->width * 0.5f - fenceMargin);
    float wanted = lane;
    if (!fixedLane) {
        float along = track->distanceAlong(pos, segment_);
        wanted = track->sideOf(pos, along);
    }
    laneInUse_ = std::clamp(wanted, -half, half);
    return true;
}

glm::vec3 RacingLine::aimFor(glm::vec3 pos, glm::vec3 goal) {
    TrackPath* track = track_.get();
    if (!track) {
        if (!findTrack(pos)) return goal;
        track = track_.get();
    }
    float along = track->distanceAlong(pos, segment_, reading_);
    // The last stretch is run at the brain's own target, past the line.
    if (along + lookAhead >= track->finishDistance) {
        aiming_ = false;
        return goal;
    }
    // A new aim when halfway to the last one, or when the last one is no longer just ahead (the
    // rival was put back at its start).
    float ahead = aimAlong_ - along;
    if (!aiming_ || ahead < lookAhead * 0.5f || ahead > lookAhead + hurdleReach + pastHurdle) {
        aimAlong_ = along + lookAhead;
        // A hurdle ahead is passed through its opening at one fence: aiming just beyond it lets
        // the agent plan the crossing to the opening early rather than swerve at the last moment.
        for (float h : track->hurdleDistances)
            if (h > along + 1.0f) {
                if (h < aimAlong_ + hurdleReach) aimAlong_ = h + pastHurdle;
                break;
            }
        aim_ = track->pointAt(aimAlong_, laneInUse_);
        aiming_ = true;
    }
    return aim_;
}

} // namespace hr
