#include "race/TrackPath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/Transform.h"

namespace hr {

namespace {
glm::vec2 flat(glm::vec3 p) {
    return {p.x, p.z};
}
// Bit for bit: a reading is reused only for the very same input (-0 is not 0, a NaN never matches).
bool sameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
bool sameBits(glm::vec3 a, glm::vec3 b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}
} // namespace

// The path's segments without the zero-length ones, with their start distances.
struct TrackPath::Segments {
    std::vector<glm::vec3> from;
    std::vector<glm::vec2> dir; // unit, horizontal
    std::vector<float> len;
    std::vector<float> start;
    float total = 0.0f;
    // What the nearest-point search reads of a segment, side by side: every horse searches a few
    // segments every frame. lo and hi bound the parameter along it (the ends run on unbounded).
    struct Near {
        float ax, az, dx, dz, lo, hi, start;
    };
    std::vector<Near> near;

    explicit Segments(const std::vector<glm::vec3>& pts) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            glm::vec2 d = flat(pts[i + 1]) - flat(pts[i]);
            float l = glm::length(d);
            if (l < 1e-6f) continue;
            from.push_back(pts[i]);
            dir.push_back(d / l);
            len.push_back(l);
            start.push_back(total);
            total += l;
        }
        const float inf = std::numeric_limits<float>::infinity();
        near.resize(size());
        for (size_t i = 0; i < size(); ++i)
            near[i] = {from[i].x,
                       from[i].z,
                       dir[i].x,
                       dir[i].y,
                       i == 0 ? -inf : 0.0f,
                       i + 1 == size() ? inf : len[i],
                       start[i]};
    }
    size_t size() const { return len.size(); }
    // Segment holding `distance` (the first or last one outside the path; the first for NaN).
    size_t find(float distance) const {
        if (size() < 2 || !(distance >= start[1])) return 0;
        auto past = std::upper_bound(start.begin() + 1, start.end(), distance);
        return static_cast<size_t>(past - start.begin()) - 1;
    }
};

namespace {

struct Nearest {
    float distance = std::numeric_limits<float>::infinity();
    float along = 0.0f;
    size_t segment = 0;
};

// The nearest point of segments [first, last) to q; earlier segments win ties. Inlined, as is the
// windowed search below: every horse asks every frame, and the calls cost a tenth of the query.
// The arithmetic is glm's dot, clamp and length written out in their own order, so the answer is
// theirs to the bit.
[[gnu::always_inline]] inline Nearest nearestIn(const TrackPath::Segments& s, glm::vec2 q, size_t first,
                                                size_t last) {
    Nearest n;
    const TrackPath::Segments::Near* g = s.near.data();
    for (size_t i = first; i < last; ++i) {
        const TrackPath::Segments::Near& k = g[i];
        float t = (q.x - k.ax) * k.dx + (q.y - k.az) * k.dz;
        t = std::clamp(t, k.lo, k.hi);
        float ex = q.x - (k.ax + k.dx * t), ez = q.y - (k.az + k.dz * t);
        float d = std::sqrt(ex * ex + ez * ez);
        if (d < n.distance) {
            n.distance = d;
            n.along = k.start + t;
            n.segment = i;
        }
    }
    return n;
}

float distanceAlongSegments(const TrackPath::Segments& s, glm::vec3 p) {
    if (s.size() == 0) return 0.0f;
    return nearestIn(s, flat(p), 0, s.size()).along;
}

// A horse moves well under a segment per frame, so the nearest segment is last frame's or next to
// it: the search looks one segment either side, then two when the horse has moved on to the next.
// A window is only trusted when its answer lies inside it (not on a cut edge, so it is a true
// nearest point of the line there) and on the track (within a track width): the bends are far
// wider than that and the generator keeps distant parts of a track further apart, so such an
// answer is the one the whole search gives. Anything else (a warp back to the start, a first
// call) searches everything.
[[gnu::always_inline]] inline float distanceAlongNear(const TrackPath::Segments& s, glm::vec3 p, float width,
                                                      size_t& segment) {
    if (s.size() == 0) return 0.0f;
    glm::vec2 q = flat(p);
    if (segment < s.size()) {
        for (size_t reach : {size_t{1}, size_t{2}}) {
            size_t first = segment > reach ? segment - reach : 0;
            size_t last = std::min(s.size(), segment + reach + 1);
            Nearest n = nearestIn(s, q, first, last);
            bool cutBefore = first > 0 && n.segment == first;
            bool cutAfter = last < s.size() && n.segment + 1 == last;
            if (!cutBefore && !cutAfter && n.distance <= width) {
                segment = n.segment;
                return n.along;
            }
        }
    }
    Nearest n = nearestIn(s, q, 0, s.size());
    segment = n.segment;
    return n.along;
}

glm::vec3 pointAtSegments(const TrackPath::Segments& s, const std::vector<glm::vec3>& pts, float distance) {
    if (pts.empty()) return glm::vec3(0.0f);
    if (s.size() == 0) return pts.front();
    size_t i = s.find(distance);
    float t = distance - s.start[i];
    glm::vec3 a = s.from[i];
    // Height follows the points; past the ends it stays level.
    float nextY = i + 1 < s.size() ? s.from[i + 1].y : pts.back().y;
    float f = std::clamp(t / s.len[i], 0.0f, 1.0f);
    return {a.x + s.dir[i].x * t, a.y + (nextY - a.y) * f, a.z + s.dir[i].y * t};
}

glm::vec3 directionAtSegments(const TrackPath::Segments& s, float distance) {
    if (s.size() == 0) return {0.0f, 0.0f, 1.0f};
    size_t i = s.find(distance);
    // Blend toward the neighbouring segment over the half nearest to it, so the direction turns
    // smoothly through each point instead of jumping there.
    float u = std::clamp((distance - s.start[i]) / s.len[i], 0.0f, 1.0f) - 0.5f;
    glm::vec2 d = s.dir[i];
    if (u < 0.0f && i > 0)
        d = d + (s.dir[i - 1] - d) * (-u);
    else if (u > 0.0f && i + 1 < s.size())
        d = d + (s.dir[i + 1] - d) * u;
    float l = glm::length(d);
    if (l < 1e-6f)
        d = s.dir[i];
    else
        d /= l;
    return {d.x, 0.0f, d.y};
}

} // namespace

float TrackPath::distanceAlong(const std::vector<glm::vec3>& pts, glm::vec3 p) {
    return distanceAlongSegments(Segments(pts), p);
}

glm::vec3 TrackPath::pointAt(const std::vector<glm::vec3>& pts, float distance) {
    return pointAtSegments(Segments(pts), pts, distance);
}

glm::vec3 TrackPath::directionAt(const std::vector<glm::vec3>& pts, float distance) {
    return directionAtSegments(Segments(pts), distance);
}

const TrackPath::Segments& TrackPath::rebuildSegments() const {
    segments_ = std::make_shared<const Segments>(points);
    segmentsVersion_ = pointsVersion_;
    segmentsData_ = points.data();
    segmentsSize_ = points.size();
    return *segments_;
}

glm::vec3 TrackPath::toPathSpace(glm::vec3 worldPoint) const {
    return toPathSpace(worldPoint, transform().worldVersion());
}

glm::vec3 TrackPath::toPathSpace(glm::vec3 worldPoint, uint64_t rootVersion) const {
    if (rootVersion != inverseVersion_) {
        inverse_ = transform().worldToLocal();
        inverseVersion_ = rootVersion;
    }
    // inverse_ * vec4(worldPoint, 1) for the three rows used, with glm's own operations in its
    // order ((c0 x + c1 y) + (c2 z + c3 1)), so the bits are the product's.
    const glm::mat4& m = inverse_;
    auto row = [&](int i) {
        return (m[0][i] * worldPoint.x + m[1][i] * worldPoint.y) + (m[2][i] * worldPoint.z + m[3][i] * 1.0f);
    };
    return {row(0), row(1), row(2)};
}

float TrackPath::distanceAlong(glm::vec3 worldPoint) const {
    return distanceAlongSegments(segments(), toPathSpace(worldPoint));
}

float TrackPath::distanceAlong(glm::vec3 worldPoint, size_t& segment) const {
    return distanceAlongNear(segments(), toPathSpace(worldPoint), width, segment);
}

float TrackPath::distanceAlong(glm::vec3 worldPoint, size_t& segment, Reading& last) const {
    const Segments& s = segments();
    uint64_t root = transform().worldVersion();
    if (last.segments == segments_ && last.rootVersion == root && last.segmentIn == segment &&
        sameBits(last.point, worldPoint) && sameBits(last.width, width)) {
        segment = last.segmentOut;
        return last.along;
    }
    if (last.segments != segments_) last.segments = segments_;
    last.rootVersion = root;
    last.point = worldPoint;
    last.width = width;
    last.segmentIn = segment;
    last.along = distanceAlongNear(s, toPathSpace(worldPoint, root), width, segment);
    last.segmentOut = segment;
    return last.along;
}

glm::vec3 TrackPath::pointAt(float distance) const {
    return transform().transformPoint(pointAtSegments(segments(), points, distance));
}

glm::vec3 TrackPath::directionAt(float distance) const {
    glm::vec3 d = transform().transformDirection(directionAtSegments(segments(), distance));
    d.y = 0.0f;
    float l = glm::length(d);
    return l < 1e-6f ? glm::vec3(0.0f, 0.0f, 1.0f) : d / l;
}

namespace {
glm::vec3 rightOf(glm::vec3 forward) {
    return glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), forward);
}
} // namespace

glm::vec3 TrackPath::pointAt(float distance, float side) const {
    return pointAt(distance) + rightOf(directionAt(distance)) * side;
}

float TrackPath::sideOf(glm::vec3 worldPoint, float along) const {
    glm::vec3 d = worldPoint - pointAt(along);
    d.y = 0.0f;
    return glm::dot(d, rightOf(directionAt(along)));
}

float TrackPath::length() const {
    return segments().total;
}

} // namespace hr
