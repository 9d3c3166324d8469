#pragma once
// Track geometry: the centreline laid out from straights and arcs, the polyline queries the
// game's TrackPath also makes, and a model of a horse steered along it in 5-degree steps.
#include <vector>

#include <glm/glm.hpp>

#include "Description.h"

namespace hr::levelgen {

// Heading in degrees is the yaw: 0 faces +Z, +90 faces +X (left-handed, Y up).
glm::dvec3 forwardOf(double headingDeg);
glm::dvec3 rightOf(double headingDeg);

// A polyline measured along its chords, with ends extended straight on.
class Polyline {
public:
    explicit Polyline(std::vector<glm::dvec3> points);

    const std::vector<glm::dvec3>& points() const { return points_; }
    double length() const { return cum_.empty() ? 0.0 : cum_.back(); }
    glm::dvec3 pointAt(double s) const;
    // Heading of the chords, blended through each point; unwrapped (it may pass 360).
    double headingAt(double s) const;

    struct Projection {
        double s = 0;       // distance along
        double lateral = 0; // signed, positive to the right
    };
    Projection project(glm::dvec3 p) const;

private:
    size_t segmentAt(double s) const;
    std::vector<glm::dvec3> points_;
    std::vector<double> cum_;     // distance at each point
    std::vector<double> heading_; // per chord, unwrapped
};

struct CentreSample {
    glm::dvec3 pos{0.0};
    double heading = 0; // exact tangent, unwrapped degrees
    double s = 0;       // along the polyline, 0 at the start line
};

// The laid-out centreline from `prestart` metres behind the start line to `runout` metres past
// the finish, sampled at most `step` metres apart (and at most 6 degrees of turn).
class Centreline {
public:
    Centreline(const std::vector<Segment>& segments, double prestart, double runout, double step);

    const std::vector<CentreSample>& samples() const { return samples_; }
    double finish() const { return finish_; }
    double begin() const { return samples_.front().s; }
    double end() const { return samples_.back().s; }
    glm::dvec3 pointAt(double s) const;
    double headingAt(double s) const; // exact tangents, interpolated between samples
    // The samples from the start line on, as the game's TrackPath points.
    std::vector<glm::dvec3> pathPoints() const;
    // Largest turn of any arc in degrees per metre (0 for a straight track) and the count of arcs.
    double sharpest() const { return sharpest_; }
    int arcs() const { return arcs_; }
    double totalTurn() const { return totalTurn_; }

private:
    size_t sampleAt(double s) const;
    std::vector<CentreSample> samples_;
    double finish_ = 0;
    double sharpest_ = 0;
    double totalTurn_ = 0;
    int arcs_ = 0;
};

// The horse as the controller moves it: facing eased toward a target heading that moves in
// whole steps, velocity turning toward the facing, constant speed.
struct DriveSettings {
    double speed = 15;
    bool steer = true; // false: no input at all, the horse runs along its spawn facing
    double frame = 1.0 / 60.0;
    double easing = 0.5; // fraction per second of the heading easing
    double step = 5;     // degrees per turn press
    double follow = 8;   // per second: how fast the run follows the facing
    double radius = 0.6; // horse capsule
    double maxTime = 600;
};

struct DriveResult {
    bool finished = false;
    double time = 0;        // seconds from the release to the finish (or to the fence)
    double reached = 0;     // distance along the track where the run ended
    double worstMargin = 0; // least clearance between the horse and a fence, metres
};

DriveResult drive(const Polyline& path, double width, double finish, const DriveSettings& settings);

} // namespace hr::levelgen
