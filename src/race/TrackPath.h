#pragma once
// The centreline of a level's track, written by the level generator onto the level's root: the
// autopilot steers along it and the race report measures progress and hurdles with it.
// Points are in the root's space (every level sits at the world origin); the helpers take and
// give world positions and convert through the root's transform.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/Registry.h"

namespace hr {

class TrackPath : public Component {
public:
    std::vector<glm::vec3> points;      // the centreline from the start line on, every ~5 m
    float width = 16.0f;                // between the fences
    float finishDistance = 0.0f;        // along the centreline, start line to finish line
    std::vector<float> hurdleDistances; // along the centreline, in order

    // Metres along the centreline of the nearest point to p (horizontal distance only). Behind
    // the first point it goes negative, beyond the last it keeps counting: the ends extend
    // straight on, so a horse on the run-out still gets a growing distance.
    float distanceAlong(glm::vec3 worldPoint) const;
    // The same for a point that moves a little between calls: `segment` keeps where it was last
    // time (start it at kNoSegment) and the search looks there first.
    static constexpr size_t kNoSegment = static_cast<size_t>(-1);
    float distanceAlong(glm::vec3 worldPoint, size_t& segment) const;
    struct Segments;
    // One horse's last answer. A rival is asked about twice between two of its moves (the race
    // standings after the navigation step, its racing line in the next frame's hook, before the
    // next step moves it): whoever holds the reading gets the same answer back without the
    // search when the point, the remembered segment it is asked with, the path and the width are
    // all what they were, bit for bit.
    struct Reading {
        std::shared_ptr<const Segments> segments; // the path asked, kept alive so it stays unique
        uint64_t rootVersion = 0;
        glm::vec3 point{0.0f};
        float width = 0.0f;
        size_t segmentIn = kNoSegment;
        size_t segmentOut = kNoSegment;
        float along = 0.0f;
    };
    // distanceAlong(worldPoint, segment), answered from `last` when it was the same question.
    float distanceAlong(glm::vec3 worldPoint, size_t& segment, Reading& last) const;
    // The centreline point that far along (extended straight beyond both ends).
    glm::vec3 pointAt(float distance) const;
    // Unit horizontal direction of the track there.
    glm::vec3 directionAt(float distance) const;
    // The point `side` metres right of the centreline (negative: left) that far along.
    glm::vec3 pointAt(float distance, float side) const;
    // How far right of the centreline (negative: left) p stands, `along` being its distance along.
    float sideOf(glm::vec3 worldPoint, float along) const;
    // Length of the whole centreline.
    float length() const;
    // The queries work on segments made from `points` once. Content sets the points before the
    // first query and a new list of another length is noticed; whoever edits them in place (or
    // swaps in a list of the same length) calls this so the next query sees the change.
    void pointsChanged() { ++pointsVersion_; }

    static void reflect(TypeBuilder<TrackPath>& t) {
        t.field("points", &TrackPath::points)
            .field("width", &TrackPath::width)
            .field("finishDistance", &TrackPath::finishDistance)
            .field("hurdleDistances", &TrackPath::hurdleDistances);
    }

    // The same three queries on bare points in the path's own space (no object needed).
    static float distanceAlong(const std::vector<glm::vec3>& pts, glm::vec3 p);
    static glm::vec3 pointAt(const std::vector<glm::vec3>& pts, float distance);
    static glm::vec3 directionAt(const std::vector<glm::vec3>& pts, float distance);

private:
    // The segments are asked for by every horse every frame: built once and rebuilt only when
    // the points change, which is told by a version (comparing the list cost more than the query).
    const Segments& segments() const {
        if (segments_ && segmentsVersion_ == pointsVersion_ && segmentsData_ == points.data() &&
            segmentsSize_ == points.size())
            return *segments_;
        return rebuildSegments();
    }
    const Segments& rebuildSegments() const;
    // A world point in the path's own space; the inverse of the root's matrix is kept while the
    // root stays where it is (it never moves during a race).
    glm::vec3 toPathSpace(glm::vec3 worldPoint) const;
    glm::vec3 toPathSpace(glm::vec3 worldPoint, uint64_t rootVersion) const;
    mutable std::shared_ptr<const Segments> segments_;
    mutable uint64_t inverseVersion_ = 0;
    mutable glm::mat4 inverse_{1.0f};
    uint64_t pointsVersion_ = 0;
    mutable uint64_t segmentsVersion_ = 0;
    mutable const glm::vec3* segmentsData_ = nullptr;
    mutable size_t segmentsSize_ = 0;
};

} // namespace hr
