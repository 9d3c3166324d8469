#pragma once
// A rival's own line down the track: instead of every rival running at the one target past the
// finish (where the shortest paths pile the field into one file on the inside of each bend), a
// rival aims at a point a little ahead on the track, held at its lane: a fixed offset from the
// centreline, so the field spreads across the track and a faster rival passes a slower one
// beside it. The rival's navigation agent still finds the way there (round hurdles and
// obstacles); near the finish the rival takes its brain's target again.
//   {"type": "RacingLine"}                              lane = where the rival starts
//   {"type": "RacingLine", "lane": -3, "fixedLane": true}  3 m left of the centreline
#include <cstddef>

#include <glm/glm.hpp>

#include "platform/Registry.h"
#include "race/TrackPath.h"

namespace hr {

class RacingLine : public Component {
public:
    float lane = 0.0f;         // metres right of the centreline (negative: left)
    bool fixedLane = false;    // false: the lane is taken from where the rival starts
    float lookAhead = 18.0f;   // metres along the track to the point aimed at
    float fenceMargin = 1.5f;  // the lane stays this far inside the fences
    float hurdleReach = 20.0f; // a hurdle this far beyond the look-ahead is aimed past at once
    float pastHurdle = 6.0f;   // metres beyond a hurdle the aim is put

    void onCreate() override;

    // Where a rival at `pos` should head for while it races to `goal` (the brain's target).
    // The aim moves on only once the rival is halfway to it, so the agent is not sent a new
    // destination every frame.
    glm::vec3 aimFor(glm::vec3 pos, glm::vec3 goal);
    // This rival's last distance along the track, for whoever else asks it about the same place
    // (the race standings).
    TrackPath::Reading& trackReading() { return reading_; }

    static void reflect(TypeBuilder<RacingLine>& t) {
        t.field("lane", &RacingLine::lane)
            .field("fixedLane", &RacingLine::fixedLane)
            .field("lookAhead", &RacingLine::lookAhead)
            .field("fenceMargin", &RacingLine::fenceMargin)
            .field("hurdleReach", &RacingLine::hurdleReach)
            .field("pastHurdle", &RacingLine::pastHurdle);
    }

private:
    bool findTrack(glm::vec3 pos);

    Ref<TrackPath> track_;
    bool searched_ = false;
    size_t segment_ = static_cast<size_t>(-1);
    TrackPath::Reading reading_;
    float laneInUse_ = 0.0f;
    bool aiming_ = false;
    float aimAlong_ = 0.0f; // centreline distance of the current aim
    glm::vec3 aim_{0.0f};
};

} // namespace hr
