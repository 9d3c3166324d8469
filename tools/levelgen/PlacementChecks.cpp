/*
 * Checks one level's entries against its laid-out track and throws through fail at the first one
 * that breaks a rule, so a normal return means that all the checks passed. Hurdles and water are
 * walked in order, carrying the end of the previous entry in prev; obstacles and refills are
 * tested one by one. After them come the track's distance from itself and the water jumps. Entry
 * positions are metres along the centreline, the same distances that levelTemplate places by.
 */
#include "PlacementChecks.h"

#include <cmath>

#include "Generator.h"
#include "Messages.h"
#include "WaterJump.h"

namespace hr::levelgen {

void checkPlacements(const LevelEntry& l, const Centreline& cl, const std::string& file) {
    std::string at = levelPath(l);
    double finish = cl.finish();
    // Far enough back that the first hurdle passes the spacing test.
    double prev = -1e9;
    for (size_t i = 0; i < l.hurdles.size(); ++i) {
        std::string w = at + "/hurdles/" + std::to_string(i);
        double d = l.hurdles[i].at;
        if (d < 40 || d > finish - 25)
            fail(file, w,
                 "a hurdle stands between 40 m and 25 m before the finish (" + fixed(finish, 1) + " m)");
        // One test covers order, duplicates and spacing: a hurdle at 60 m after one at 80 m gives
        // -20 and fails too.
        if (d - prev < 25) fail(file, w, "hurdles are in order and at least 25 m apart");
        prev = d;
    }
    // From here prev is the far end of the previous water. Water at 100 m with a length of 6 m
    // sets it to 106, so the next may start at 116 m.
    prev = -1e9;
    for (size_t i = 0; i < l.water.size(); ++i) {
        std::string w = at + "/water/" + std::to_string(i);
        const WaterEntry& s = l.water[i];
        if (s.at < 30 || s.at + s.length > finish - 15)
            fail(file, w, "water lies between 30 m and 15 m before the finish (" + fixed(finish, 1) + " m)");
        if (s.at < prev + 10) fail(file, w, "water is in order with at least 10 m of track between");
        prev = s.at + s.length;
        // Both bounds are exclusive: for that same water, hurdles at 90 m and at 116 m are still
        // accepted.
        for (auto& h : l.hurdles)
            if (h.at > s.at - 10 && h.at < s.at + s.length + 10)
                fail(file, w, "a hurdle at " + fixed(h.at, 1) + " m is within 10 m of this water");
    }
    // Refills may sit nearer the fence than obstacles, as nothing has to pass outside them: 5.5 m
    // against 4.5 m on a track 14 m wide.
    double usable = l.width / 2 - 1.5;
    for (size_t i = 0; i < l.hits.size(); ++i) {
        std::string w = at + "/hits/" + std::to_string(i);
        const HitEntry& s = l.hits[i];
        if (s.at < 30 || s.at > finish - 10)
            fail(file, w, "an obstacle lies between 30 m and 10 m before the finish");
        // A horse must get by an obstacle on either side, the fence side included.
        if (std::fabs(s.offset) > l.width / 2 - 2.5)
            fail(file, w,
                 "an obstacle sits at most " + fixed(l.width / 2 - 2.5, 1) +
                     " m off the centreline (room to pass it by the fence)");
        for (auto& h : l.hurdles)
            if (std::fabs(h.at - s.at) < 10)
                fail(file, w, "the hurdle at " + fixed(h.at, 1) + " m is within 10 m of this obstacle");
    }
    for (size_t i = 0; i < l.saves.size(); ++i) {
        std::string w = at + "/saves/" + std::to_string(i);
        const SaveEntry& s = l.saves[i];
        if (s.at < 20 || s.at > finish - 10)
            fail(file, w, "a refill lies between 20 m and 10 m before the finish");
        if (std::fabs(s.offset) > usable)
            fail(file, w, "a refill sits at most " + fixed(usable, 1) + " m off the centreline");
    }
    // Parts of the track far apart along it must stay apart on the ground, fences and all.
    const auto& sm = cl.samples();
    // Measured between centrelines: a track 14 m wide needs 20 m, which leaves 6 m between the
    // edges.
    double minGap = l.width + 6;
    for (size_t i = 0; i < sm.size(); ++i)
        for (size_t j = i + 1; j < sm.size(); ++j) {
            // Samples near each other along the track are naturally close on the ground, so they
            // are skipped; for a width of 14 m that means less than 48 m apart.
            if (sm[j].s - sm[i].s < 2 * (l.width + 10)) continue;
            double d = std::hypot(sm[i].pos.x - sm[j].pos.x, sm[i].pos.z - sm[j].pos.z);
            if (d < minGap)
                fail(file, at + "/track",
                     "the track runs within " + fixed(d, 1) + " m of itself (at " + fixed(sm[i].s, 0) +
                         " m and " + fixed(sm[j].s, 0) + " m)");
        }
    checkWaterJumps(l, cl, file);
}

} // namespace hr::levelgen
