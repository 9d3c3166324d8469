#include "WaterJump.h"

#include <algorithm>
#include <cmath>

#include "Generator.h"
#include "Messages.h"

namespace hr::levelgen {

namespace {

// The take-off zone reaches from 10 m to 2 m before the near bank: a rival entering it at a run
// is still on its feet half a second later, when its agent lets go and the leap begins.
constexpr double kTakeOffFrom = 10, kTakeOffTo = 2;
// Where a rival comes down, past the far bank.
constexpr double kLandBeyond = 3;

// A point given in the frame of another (its position and heading) as local coordinates there.
glm::dvec3 localTo(const Frame& f, glm::dvec3 world) {
    glm::dvec3 d = world - f.pos;
    return {glm::dot(d, f.right), d.y, glm::dot(d, forwardOf(f.yaw))};
}

} // namespace

void checkWaterJumps(const LevelEntry& l, const Centreline& cl, const std::string& file) {
    const std::string at = levelPath(l) + "/waterJumps/";
    const double finish = cl.finish();
    const glm::dvec3 target = cl.pointAt(finish + Layout::kTargetBeyond);
    double prevEnd = cl.begin();
    for (size_t i = 0; i < l.waterJumps.size(); ++i) {
        const std::string w = at + std::to_string(i);
        const WaterJumpEntry& j = l.waterJumps[i];
        const double end = j.at + j.length;
        if (j.at < 60 || end > finish - 40)
            fail(file, w,
                 "a water jump lies between 60 m and 40 m before the finish (" + fixed(finish, 1) + " m)");
        if (j.at - prevEnd < 40)
            fail(file, w, "water jumps are in order with at least 40 m of track between");
        for (auto& h : l.hurdles)
            if (h.at > j.at - 15 && h.at < end + 15)
                fail(file, w, "the hurdle at " + fixed(h.at, 1) + " m is within 15 m of this water jump");
        for (auto& s : l.water)
            if (s.at < end + 15 && s.at + s.length > j.at - 15)
                fail(file, w, "the water at " + fixed(s.at, 1) + " m is within 15 m of this water jump");
        for (auto& h : l.hits)
            if (h.at > j.at - kTakeOffFrom - 5 && h.at < end + 10)
                fail(file, w,
                     "the obstacle at " + fixed(h.at, 1) + " m is in this water jump's run-up or landing");
        // A rival runs for the target; where its area ends at the water, the mesh gives it the point
        // of its area nearest the target. That must be the near bank, or it never reaches the take-off.
        auto nearest = [&](double s) {
            glm::dvec3 c = cl.pointAt(s), r = rightOf(cl.headingAt(s)) * (l.width / 2);
            return std::min(
                {glm::distance(c, target), glm::distance(c - r, target), glm::distance(c + r, target)});
        };
        const double bank = nearest(j.at);
        for (const auto& sm : cl.samples())
            if (sm.s >= prevEnd && sm.s < j.at - kTakeOffFrom && nearest(sm.s) < bank + 1.0)
                fail(file, w,
                     "the track at " + fixed(sm.s, 1) +
                         " m comes nearer the rivals' target than this water jump; the rivals would run "
                         "there instead of to the bank");
        prevEnd = end;
    }
}

Mesh navigationWithGaps(const Centreline& cl, double width, const std::vector<WaterJumpEntry>& jumps) {
    Mesh m;
    auto strip = [&](double from, double to) {
        std::vector<double> at{from};
        for (const auto& s : cl.samples())
            if (s.s > from + 0.01 && s.s < to - 0.01) at.push_back(s.s);
        at.push_back(to);
        const int first = static_cast<int>(m.vertices.size());
        for (double s : at) {
            glm::dvec3 p = cl.pointAt(s), r = rightOf(cl.headingAt(s));
            m.vertices.push_back(p - r * (width / 2));
            m.vertices.push_back(p + r * (width / 2));
        }
        for (int i = 0; i + 1 < static_cast<int>(at.size()); ++i) {
            int l0 = first + 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
            m.triangles.insert(m.triangles.end(), {l0, l1, r0, r0, l1, r1});
        }
    };
    double from = cl.begin();
    for (const auto& j : jumps) {
        strip(from, j.at);
        from = j.at + j.length;
    }
    strip(from, cl.end());
    return m;
}

OJson waterJump(MaterialUse& mats, const Centreline& cl, double width, const WaterJumpEntry& j, int index) {
    OJson o = node("WaterJump " + std::to_string(index));
    // White boards along both banks, flat on the ground: the water's edge reads from the saddle.
    for (int bank = 0; bank < 2; ++bank) {
        Frame f = frameAt(cl, bank == 0 ? j.at - 0.2 : j.at + j.length + 0.2);
        OJson b = node(bank == 0 ? "NearBank" : "FarBank");
        place(b, f.pos + glm::dvec3(0, 0.03, 0), f.yaw, {width, 0.06, 0.4});
        component(b, renderer(mats, "cube", "WaterJumpBank"));
        child(o, b);
    }
    Frame zone = frameAt(cl, j.at - (kTakeOffFrom + kTakeOffTo) / 2);
    OJson t = node("TakeOff", "RivalLeap", "Trigger");
    place(t, zone.pos, zone.yaw);
    component(t, box({width, 3.0, kTakeOffFrom - kTakeOffTo}, {0, 1.5, 0}, true));
    Frame land = frameAt(cl, j.at + j.length + kLandBeyond);
    OJson l = node("Landing");
    place(l, localTo(zone, land.pos), land.yaw - zone.yaw);
    child(t, l);
    child(o, t);
    return o;
}

std::string leapingRival(const std::string& rival) {
    return rival + "Leap";
}

} // namespace hr::levelgen
