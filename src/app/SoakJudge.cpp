/*
 * Judges a finished soak from its race records and menu visits and returns a list of named
 * verdicts, each with a sentence of detail. checkSoak() first makes sure that a race remains after
 * the warm-up, then takes the first such race as the base and runs the checks one after another.
 * The checks change nothing and do not depend on each other. Memory and caches are measured
 * against the base, while object counts are compared between starts of the same level or visits to
 * the menu. The race ends are checked over the whole run, warm-up included.
 */
#include "app/SoakJudge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace hr {

// 1536 kB reads "1.5 MB".
std::string soakMb(long kb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", kb / 1024.0);
    return buf;
}

std::string soakNum(int64_t n) {
    return std::to_string(n);
}

namespace {

// The counts that must come back the same whenever the same scene starts.
struct Count {
    // Points at a string literal, so differingCount() can return it after the vectors holding the
    // counts are gone.
    const char* what;
    int64_t value;
};
// The order is fixed because differingCount() pairs entries by index; it also decides which count
// is named when several differ.
std::vector<Count> liveCounts(const SoakSample& s) {
    return {{"live objects", s.liveObjects},
            {"live routine frames", s.liveRoutineFrames},
            {"scene objects", int64_t(s.sceneObjects)},
            {"components", int64_t(s.components)},
            {"routines", int64_t(s.routines)},
            {"scheduled calls", int64_t(s.scheduledCalls)}};
}

// The first count that differs between two starts of the same scene, or null.
const char* differingCount(const SoakSample& a, const SoakSample& b, int64_t& was, int64_t& now) {
    // Both lists come from the same function, so they match in length and order. `was` and `now`
    // are written only when a difference is found.
    auto x = liveCounts(a), y = liveCounts(b);
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].value != y[i].value) {
            was = x[i].value;
            now = y[i].value;
            return x[i].what;
        }
    return nullptr;
}

// One session under judgement: each check is one member, reading the races after the warm-up.
struct Judgement {
    // The struct holds references into checkSoak()'s arguments, so it must not outlive that call.
    const std::vector<SoakRace>& races;
    const std::vector<SoakMenuVisit>& menus;
    // Also the index of the base: with a warm-up of 100, races[0] to races[99] are the warm-up and
    // races[100] is the base.
    int warmup;
    int levels;
    size_t navMeshCapacity;
    const SoakLimits& limits;
    const SoakRace& base; // the first race after the warm-up
    size_t after;         // races after the warm-up

    // The warm-up must meet everything the rest of the run meets, or a cache filling for the
    // first time would read as growth.
    SoakCheck warmupCoverage() const {
        SoakCheck c{"warm-up coverage", true, ""};
        // Levels and ends are collected separately, so a later race may combine a known level with
        // a known end that never occurred together in the warm-up.
        std::set<int> seen;
        std::set<std::string> ends;
        for (int i = 0; i < warmup; ++i) {
            seen.insert(races[i].level);
            ends.insert(races[i].outcome);
        }
        // Stops at the first race that meets something new. If both its level and its end are new,
        // the level is the one reported, counted from one.
        for (size_t i = warmup; i < races.size() && c.ok; ++i) {
            const SoakRace& r = races[i];
            if (seen.count(r.level) && ends.count(r.outcome)) continue;
            c.ok = false;
            c.detail =
                "race " + soakNum(r.index) + " meets " +
                (seen.count(r.level) ? "the end '" + r.outcome + "'" : "level " + soakNum(r.level + 1)) +
                " for the first time, after the warm-up of " + soakNum(warmup) + " races; raise --warmup";
        }
        if (c.ok)
            c.detail = soakNum(seen.size()) + " levels and " + soakNum(ends.size()) +
                       " kinds of end met in the warm-up";
        return c;
    }

    // Finds the race whose resident memory lies furthest from the base, in either direction, so a
    // large drop fails just as a large rise does.
    SoakCheck residentMemory() const {
        SoakCheck c{"resident memory", true, ""};
        const SoakRace* worst = &base;
        long lo = base.atStart.rssKb, hi = base.atStart.rssKb;
        for (size_t i = warmup; i < races.size(); ++i) {
            long r = races[i].atStart.rssKb;
            // The strict comparison names the earliest race when several are equally far away.
            if (std::labs(r - base.atStart.rssKb) > std::labs(worst->atStart.rssKb - base.atStart.rssKb))
                worst = &races[i];
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        // A base of 200000 kB and a worst race of 199000 kB give -1000. The sign is kept for the
        // message, while the limit applies to the size alone.
        long drift = worst->atStart.rssKb - base.atStart.rssKb;
        // A reading of nothing would pass every comparison.
        c.ok = lo > 0 && std::labs(drift) <= limits.rssToleranceKb;
        c.detail = soakMb(base.atStart.rssKb) + " after the warm-up, " + soakMb(lo) + " to " + soakMb(hi) +
                   " since; race " + soakNum(worst->index) + " is " + (drift >= 0 ? "+" : "") +
                   soakNum(drift) + " kB away (limit " + soakNum(limits.rssToleranceKb) + " kB)";
        // Overrides even a failed reading, but the figures stay in the detail.
        if (!limits.judgeMemory) {
            c.ok = true;
            c.detail += " (not judged under AddressSanitizer)";
        }
        return c;
    }

    SoakCheck heapInUse() const {
        // Least-squares slope of the heap in use over the races after the warm-up.
        SoakCheck c{"heap in use", true, ""};
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        long lo = base.atStart.heapKb, hi = base.atStart.heapKb;
        for (size_t i = warmup; i < races.size(); ++i) {
            // x is the race's position in the run, which makes the slope a figure in kB per race.
            double x = double(i), y = double(races[i].atStart.heapKb);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            lo = std::min(lo, races[i].atStart.heapKb);
            hi = std::max(hi, races[i].atStart.heapKb);
        }
        double n = double(after);
        double denom = n * sxx - sx * sx;
        // Heaps of 100, 102 and 104 kB at x = 1, 2, 3 give sums 6, 306, 14 and 616, so (3 * 616 -
        // 6 * 306) / (3 * 14 - 36) = 12 / 6 = 2 kB per race. A single race makes the denominator
        // zero, and the slope is then taken as 0.
        double slope = denom > 0 ? (n * sxy - sx * sy) / denom : 0.0;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s to %s after the warm-up, trend %+.3f kB per race",
                      soakMb(lo).c_str(), soakMb(hi).c_str(), slope);
        c.detail = buf;
        // The order of these cases matters: a missing reading fails even in a short run, while a
        // trend over too few races is shown but not judged. Only growth fails; a falling heap
        // passes.
        if (!limits.judgeMemory) {
            c.detail = "not judged under AddressSanitizer";
        } else if (lo <= 0) {
            c.ok = false;
            c.detail = "the allocator reported no heap in use";
        } else if (after < limits.heapTrendMinRaces) {
            c.detail += " (not judged over fewer than " + soakNum(limits.heapTrendMinRaces) + " races)";
        } else if (slope > limits.heapTrendKbPerRace) {
            c.ok = false;
            // buf can be reused because its text was already copied into the detail.
            std::snprintf(buf, sizeof buf, " (limit %+.3f)", limits.heapTrendKbPerRace);
            c.detail += buf;
        }
        return c;
    }

    // The same level loads into the same scene every time: what is alive when its race begins
    // must not depend on how many races came before.
    SoakCheck startCounts() const {
        SoakCheck c{"objects, components, routines, scheduled calls", true, ""};
        std::map<int, const SoakRace*> first;
        for (size_t i = warmup; i < races.size() && c.ok; ++i) {
            const SoakRace& r = races[i];
            // emplace keeps an existing entry, so each later start is compared with the level's
            // first start after the warm-up, not with the one just before. The stored pointers
            // stay valid because the races are not modified.
            auto [it, fresh] = first.emplace(r.level, &r);
            int64_t was = 0, now = 0;
            if (fresh) continue;
            if (const char* what = differingCount(it->second->atStart, r.atStart, was, now)) {
                c.ok = false;
                c.detail = std::string(what) + " at the start of level " + soakNum(r.level + 1) + ": " +
                           soakNum(was) + " in race " + soakNum(it->second->index) + ", " + soakNum(now) +
                           " in race " + soakNum(r.index);
            }
        }
        // A level started only once after the warm-up has nothing to be compared with, but still
        // counts in this number.
        if (c.ok)
            c.detail =
                "the same at every start of each of " + soakNum(first.size()) + " levels after the warm-up";
        return c;
    }

    SoakCheck mainMenu() const {
        SoakCheck c{"main menu", true, ""};
        const SoakMenuVisit* first = nullptr;
        for (auto& m : menus) {
            // A visit just before the first judged race already counts: with a warm-up of 100,
            // beforeRace 100 is kept and 99 is skipped.
            if (m.beforeRace < warmup) continue;
            if (!first) {
                first = &m;
                continue;
            }
            int64_t was = 0, now = 0;
            if (const char* what = differingCount(first->atEntry, m.atEntry, was, now)) {
                c.ok = false;
                c.detail = std::string(what) + " in the main menu: " + soakNum(was) + " before race " +
                           soakNum(first->beforeRace) + ", " + soakNum(now) + " before race " +
                           soakNum(m.beforeRace);
                break;
            }
        }
        // A run without a menu visit after the warm-up passes, and the detail says so.
        if (c.ok)
            c.detail = first ? "the same at every visit after the warm-up" : "no visit after the warm-up";
        return c;
    }

    // Files, templates, assets and parses must equal the base exactly. The parse count matters by
    // itself: a file dropped and read again leaves the cached numbers the same but raises the
    // parses.
    SoakCheck engineCaches() const {
        SoakCheck c{"engine caches", true, ""};
        const SoakSample& b = base.atStart;
        auto cached = [](const SoakSample& s) {
            return soakNum(s.cachedFiles) + " files, " + soakNum(s.cachedTemplates) + " templates, " +
                   soakNum(s.cachedAssets) + " assets after " + soakNum(s.parsedFiles) + " parses";
        };
        for (size_t i = warmup; i < races.size() && c.ok; ++i) {
            const SoakSample& s = races[i].atStart;
            if (s.cachedFiles != b.cachedFiles || s.cachedTemplates != b.cachedTemplates ||
                s.cachedAssets != b.cachedAssets || s.parsedFiles != b.parsedFiles) {
                c.ok = false;
                c.detail = "race " + soakNum(races[i].index) + " holds " + cached(s) + "; race " +
                           soakNum(base.index) + " " + cached(b);
            } else if (s.navMeshes > std::min(navMeshCapacity, size_t(std::max(levels, 0)))) {
                // Navigation meshes are held to a ceiling, not to the base's number: a capacity of
                // 8 and 10 levels allow 8, a capacity of 8 and 5 levels allow 5. A negative level
                // count is raised to 0 first, since as a size_t it would become huge.
                c.ok = false;
                c.detail = "race " + soakNum(races[i].index) + " holds " + soakNum(s.navMeshes) +
                           " navigation meshes for " + soakNum(levels) + " levels (capacity " +
                           soakNum(navMeshCapacity) + ")";
            }
        }
        if (c.ok)
            c.detail =
                cached(b) + ", " + soakNum(b.navMeshes) + " navigation meshes, unchanged after the warm-up";
        return c;
    }

    // A plan that misses its end means the soak is not exercising what it claims to.
    SoakCheck raceEnds() const {
        SoakCheck c{"race ends", true, ""};
        for (auto& r : races) {
            // Any plan other than these three falls to the level: the last one, index levels - 1,
            // must end as "health-counter", and elsewhere any end will do as long as there is one.
            // With 10 levels that is index 9, printed as level 10.
            bool expected = r.plan == SoakPlan::Win ? r.outcome == "win"
                            // No input: too slow everywhere, and out of health where the hurdles come first.
                            : r.plan == SoakPlan::NoInput
                                ? r.outcome == "time-out" || r.outcome == "health-counter"
                            : r.plan == SoakPlan::Quit ? r.outcome == "abandoned"
                            : r.level == levels - 1    ? r.outcome == "health-counter"
                                                       : !r.outcome.empty();
            if (expected) continue;
            c.ok = false;
            c.detail = "race " + soakNum(r.index) + " (level " + soakNum(r.level + 1) + ") was ridden as " +
                       soakPlanName(r.plan) + " and ended as " +
                       (r.outcome.empty() ? "nothing" : "'" + r.outcome + "'");
            break;
        }
        if (c.ok) c.detail = "every race ended as it was ridden";
        return c;
    }
};

} // namespace

std::vector<SoakCheck> checkSoak(const std::vector<SoakRace>& races, const std::vector<SoakMenuVisit>& menus,
                                 int warmup, int levels, size_t navMeshCapacity, const SoakLimits& limits) {
    // Protects races[warmup] below: 5 races with a warm-up of 5 would index past the end, so the
    // answer is one failed check instead. The sign is tested before the cast, which would turn a
    // negative number into a huge one.
    if (warmup < 0 || static_cast<size_t>(warmup) >= races.size())
        return {{"races", false,
                 soakNum(races.size()) + " races leave none after a warm-up of " + soakNum(warmup)}};
    // The values are matched to the members by position, so reordering the struct's fields means
    // reordering this list.
    const Judgement j{races,           menus,  warmup,        levels,
                      navMeshCapacity, limits, races[warmup], races.size() - warmup};
    // A failed check does not stop the later ones, so the caller gets the full list in this order.
    return {j.warmupCoverage(), j.residentMemory(), j.heapInUse(), j.startCounts(),
            j.mainMenu(),       j.engineCaches(),   j.raceEnds()};
}

} // namespace hr
