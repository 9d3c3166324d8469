/*
 * Lays out a race centreline from straights and arcs, measures positions along polylines, and
 * simulates a horse steered down one. Centreline walks a position and heading through the segments
 * and records samples whose distance is a running sum of straight chords. A Polyline built from
 * its pathPoints() sums the same chords, so distances agree between the two. Each frame, drive()
 * projects the horse onto such a path, reads the heading ahead and steps the motion. Headings stay
 * unwrapped throughout, so they can be subtracted and blended directly.
 */
#include "Track.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hr::levelgen {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kMaxTurnPerSample = 6.0; // degrees

double horizontalLength(glm::dvec3 d) {
    return std::sqrt(d.x * d.x + d.z * d.z);
}
} // namespace

glm::dvec3 forwardOf(double h) {
    return {std::sin(h * kDeg), 0.0, std::cos(h * kDeg)};
}
glm::dvec3 rightOf(double h) {
    return {std::cos(h * kDeg), 0.0, -std::sin(h * kDeg)};
}

// ---- Polyline -------------------------------------------------------------------------------

Polyline::Polyline(std::vector<glm::dvec3> points) {
    // Points that coincide horizontally are dropped, even if their heights differ, because
    // pointAt() and headingAt() divide by the chord length.
    for (auto& p : points)
        if (points_.empty() || horizontalLength(p - points_.back()) > 1e-9) points_.push_back(p);
    if (points_.empty()) points_.push_back(glm::dvec3(0.0));
    cum_.push_back(0.0);
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        glm::dvec3 d = points_[i + 1] - points_[i];
        cum_.push_back(cum_.back() + horizontalLength(d));
        double h = std::atan2(d.x, d.z) / kDeg;
        // atan2 stays within -180 to 180, so whole turns are added to keep neighbouring chords
        // close: after 170, a raw -170 becomes 190, and a blend passes through 180 instead of 0.
        if (!heading_.empty()) h += 360.0 * std::round((heading_.back() - h) / 360.0);
        heading_.push_back(h);
    }
}

size_t Polyline::segmentAt(double s) const {
    if (heading_.empty()) return 0;
    auto it = std::upper_bound(cum_.begin(), cum_.end(), s);
    size_t i = it == cum_.begin() ? 0 : static_cast<size_t>(it - cum_.begin()) - 1;
    return std::min(i, heading_.size() - 1);
}

glm::dvec3 Polyline::pointAt(double s) const {
    if (heading_.empty()) return points_.front();
    size_t i = segmentAt(s);
    double len = cum_[i + 1] - cum_[i];
    double t = s - cum_[i];
    glm::dvec3 a = points_[i], b = points_[i + 1];
    glm::dvec3 f = forwardOf(heading_[i]);
    double y = a.y + (b.y - a.y) * std::clamp(t / len, 0.0, 1.0);
    // t is not clamped here, so a distance off either end runs on along the end chord while the
    // height holds.
    return {a.x + f.x * t, y, a.z + f.z * t};
}

double Polyline::headingAt(double s) const {
    if (heading_.empty()) return 0.0;
    size_t i = segmentAt(s);
    double len = cum_[i + 1] - cum_[i];
    // u runs from -0.5 to 0.5 along the chord, and both chords at a joint reach their average
    // there: with headings 0 and 10, one gives 0 + 10 * 0.5 and the other 10 - 10 * 0.5, both 5.
    double u = std::clamp((s - cum_[i]) / len, 0.0, 1.0) - 0.5;
    double h = heading_[i];
    if (u < 0 && i > 0) return h + (heading_[i - 1] - h) * (-u);
    if (u > 0 && i + 1 < heading_.size()) return h + (heading_[i + 1] - h) * u;
    return h;
}

Polyline::Projection Polyline::project(glm::dvec3 p) const {
    Projection out;
    if (heading_.empty()) return out;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < heading_.size(); ++i) {
        glm::dvec3 a = points_[i];
        glm::dvec3 f = forwardOf(heading_[i]);
        double len = cum_[i + 1] - cum_[i];
        double t = (p.x - a.x) * f.x + (p.z - a.z) * f.z;
        // Only the two outer ends are open, so a horse before the first point gets a negative
        // distance and one past the last keeps gaining.
        double lo = i == 0 ? -std::numeric_limits<double>::infinity() : 0.0;
        double hi = i + 1 == heading_.size() ? std::numeric_limits<double>::infinity() : len;
        t = std::clamp(t, lo, hi);
        double fx = a.x + f.x * t, fz = a.z + f.z * t;
        double d = std::hypot(p.x - fx, p.z - fz);
        if (d < best) {
            best = d;
            glm::dvec3 r = rightOf(heading_[i]);
            out.s = cum_[i] + t;
            out.lateral = (p.x - fx) * r.x + (p.z - fz) * r.z;
        }
    }
    return out;
}

// ---- Centreline -----------------------------------------------------------------------------

Centreline::Centreline(const std::vector<Segment>& segments, double prestart, double runout, double step) {
    glm::dvec3 pos(0.0, 0.0, -prestart);
    double heading = 0.0;
    samples_.push_back({pos, heading, -prestart});
    auto emit = [&](glm::dvec3 p, double h) {
        const CentreSample& last = samples_.back();
        samples_.push_back({p, h, last.s + horizontalLength(p - last.pos)});
        pos = p;
        heading = h;
    };
    auto straight = [&](double length) {
        glm::dvec3 from = pos;
        glm::dvec3 f = forwardOf(heading);
        int n = std::max(1, static_cast<int>(std::ceil(length / step - 1e-9)));
        for (int k = 1; k <= n; ++k)
            emit(from + f * (length * k / n), heading);
    };
    if (prestart > 0.0) straight(prestart);
    samples_.back().s = 0.0; // the start line, exactly
    for (auto& seg : segments) {
        if (seg.kind == Segment::Kind::Straight) {
            straight(seg.length);
            continue;
        }
        double sign = seg.turn > 0 ? 1.0 : -1.0;
        double turn = std::fabs(seg.turn);
        double length = seg.radius * turn * kDeg;
        // The stricter limit sets the count: 90 degrees at radius 20 is 31.4 m, so a step of 5
        // needs 7 pieces but the turn limit needs 15. The 1e-9 stops rounding from adding a piece
        // to an exact multiple.
        int n = std::max({1, static_cast<int>(std::ceil(length / step - 1e-9)),
                          static_cast<int>(std::ceil(turn / kMaxTurnPerSample - 1e-9))});
        double h0 = heading;
        // A positive turn has its centre on the right. From the origin at heading 0, radius 20
        // puts it at x = 20, and a 90-degree arc ends at x = 20, z = 20.
        glm::dvec3 centre = pos + rightOf(h0) * (seg.radius * sign);
        for (int k = 1; k <= n; ++k) {
            double h = h0 + sign * turn * k / n;
            emit(centre - rightOf(h) * (seg.radius * sign), h);
        }
        ++arcs_;
        totalTurn_ += turn;
        sharpest_ = std::max(sharpest_, 1.0 / (seg.radius * kDeg));
    }
    // Chords cut arcs short, so on a curved track this is slightly less than the summed segment
    // lengths.
    finish_ = samples_.back().s;
    straight(runout);
}

// The result always has a following sample, even for distances off the ends; the runout adds at
// least one sample, so two exist.
size_t Centreline::sampleAt(double s) const {
    size_t lo = 0, hi = samples_.size() - 1;
    if (s <= samples_[lo].s) return 0;
    if (s >= samples_[hi].s) return hi - 1;
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        (samples_[mid].s <= s ? lo : hi) = mid;
    }
    return lo;
}

glm::dvec3 Centreline::pointAt(double s) const {
    size_t i = sampleAt(s);
    const CentreSample& a = samples_[i];
    const CentreSample& b = samples_[i + 1];
    double t = (s - a.s) / (b.s - a.s);
    return a.pos + (b.pos - a.pos) * t;
}

double Centreline::headingAt(double s) const {
    size_t i = sampleAt(s);
    const CentreSample& a = samples_[i];
    const CentreSample& b = samples_[i + 1];
    double t = std::clamp((s - a.s) / (b.s - a.s), 0.0, 1.0);
    return a.heading + (b.heading - a.heading) * t;
}

std::vector<glm::dvec3> Centreline::pathPoints() const {
    std::vector<glm::dvec3> out;
    for (auto& s : samples_)
        if (s.s >= -1e-9) out.push_back(s.pos);
    return out;
}

// ---- drive model ----------------------------------------------------------------------------

DriveResult drive(const Polyline& path, double width, double finish, const DriveSettings& st) {
    DriveResult out;
    out.worstMargin = std::numeric_limits<double>::infinity();
    glm::dvec3 pos = path.pointAt(0.0);
    double facing = 0.0; // the spawn faces +Z
    double run = facing;
    double target = 0.0; // the controller's absolute target heading starts at 0
    // Share of the remaining gap closed per frame, capped at 1 so that a long frame cannot
    // overshoot.
    double ease = std::min(1.0, st.frame * st.easing);
    double follow = std::min(1.0, st.frame * st.follow);
    for (double t = 0.0; t < st.maxTime; t += st.frame) {
        Polyline::Projection pr = path.project(pos);
        double margin = width * 0.5 - st.radius - std::fabs(pr.lateral);
        out.worstMargin = std::min(out.worstMargin, margin);
        out.time = t;
        out.reached = pr.s;
        // Tested before the finish, so a horse over the fence limit in the finishing frame has
        // failed; time and distance are already stored.
        if (margin < 0.0) return out;
        if (pr.s >= finish) {
            out.finished = true;
            return out;
        }
        if (st.steer) {
            // Aim a little ahead, pull back toward the centreline, and lead the easing by the
            // turn still to come: the facing only covers `easing` of the gap per second.
            double ahead = pr.s + std::max(6.0, 0.5 * st.speed);
            // A horse right of centre has a positive lateral and is turned left, by 4 degrees per
            // metre up to 6.25 m.
            double wanted = path.headingAt(ahead) - std::clamp(4.0 * pr.lateral, -25.0, 25.0);
            double rate = (path.headingAt(ahead + 2.0) - path.headingAt(ahead - 2.0)) / 4.0 * st.speed;
            // Dividing by easing turns a turning speed into the gap that produces it: 10 degrees
            // per second at an easing of 0.5 needs a target 20 degrees beyond the facing.
            double lead = facing + (rate + 1.5 * (wanted - facing)) / st.easing;
            target = st.step * std::round(lead / st.step);
        }
        facing += (target - facing) * ease;
        run += (facing - run) * follow;
        pos += forwardOf(run) * (st.speed * st.frame);
    }
    return out;
}

} // namespace hr::levelgen
