#include "Generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "HurdleBuilder.h"
#include "Json.h"
#include "SceneObjects.h"
#include "WaterJump.h"

namespace hr::levelgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void fail(const std::string& file, const std::string& where, const std::string& message) {
    throw DescriptionError(file + ": " + where + ": " + message);
}

std::string levelPath(const LevelEntry& l) {
    return "/levels/" + std::to_string(l.number - 1);
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// ---- checks that need the laid-out track ------------------------------------------------------

void checkPlacements(const LevelEntry& l, const Centreline& cl, const std::string& file) {
    std::string at = levelPath(l);
    double finish = cl.finish();
    double prev = -1e9;
    for (size_t i = 0; i < l.hurdles.size(); ++i) {
        std::string w = at + "/hurdles/" + std::to_string(i);
        double d = l.hurdles[i].at;
        if (d < 40 || d > finish - 25)
            fail(file, w,
                 "a hurdle stands between 40 m and 25 m before the finish (" + fixed(finish, 1) + " m)");
        if (d - prev < 25) fail(file, w, "hurdles are in order and at least 25 m apart");
        prev = d;
    }
    prev = -1e9;
    for (size_t i = 0; i < l.water.size(); ++i) {
        std::string w = at + "/water/" + std::to_string(i);
        const WaterEntry& s = l.water[i];
        if (s.at < 30 || s.at + s.length > finish - 15)
            fail(file, w, "water lies between 30 m and 15 m before the finish (" + fixed(finish, 1) + " m)");
        if (s.at < prev + 10) fail(file, w, "water is in order with at least 10 m of track between");
        prev = s.at + s.length;
        for (auto& h : l.hurdles)
            if (h.at > s.at - 10 && h.at < s.at + s.length + 10)
                fail(file, w, "a hurdle at " + fixed(h.at, 1) + " m is within 10 m of this water");
    }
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
    double minGap = l.width + 6;
    for (size_t i = 0; i < sm.size(); ++i)
        for (size_t j = i + 1; j < sm.size(); ++j) {
            if (sm[j].s - sm[i].s < 2 * (l.width + 10)) continue;
            double d = std::hypot(sm[i].pos.x - sm[j].pos.x, sm[i].pos.z - sm[j].pos.z);
            if (d < minGap)
                fail(file, at + "/track",
                     "the track runs within " + fixed(d, 1) + " m of itself (at " + fixed(sm[i].s, 0) +
                         " m and " + fixed(sm[j].s, 0) + " m)");
        }
    checkWaterJumps(l, cl, file);
}

// ---- the level template -----------------------------------------------------------------------

// `baked`: the navigation mesh that navbake writes for this track (content/<baked>.nav).
// Water jumps cut the rivals' mesh (and only theirs) at the water.
OJson trackObject(MaterialUse& mats, const Centreline& cl, double width, const std::string& material,
                  const std::string& baked, const std::vector<WaterJumpEntry>& jumps) {
    Mesh m;
    const auto& sm = cl.samples();
    for (auto& s : sm) {
        glm::dvec3 r = rightOf(s.heading);
        m.vertices.push_back(s.pos - r * (width / 2));
        m.vertices.push_back(s.pos + r * (width / 2));
        double v = (s.s - sm.front().s) / 4.0;
        m.uvs.push_back({0.0, v});
        m.uvs.push_back({width / 4.0, v});
    }
    for (int i = 0; i + 1 < static_cast<int>(sm.size()); ++i) {
        int l0 = 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        m.triangles.insert(m.triangles.end(), {l0, l1, r0, r0, l1, r1});
    }
    OJson o = node("Track", nullptr, "Ground");
    component(o,
              {{"type", "MeshCollider"}, {"vertices", m.verticesJson()}, {"triangles", m.trianglesJson()}});
    component(o, meshRenderer(mats, m, material));
    const Mesh nav = jumps.empty() ? m : navigationWithGaps(cl, width, jumps);
    component(o, {{"type", "NavSurface"},
                  {"vertices", nav.verticesJson()},
                  {"triangles", nav.trianglesJson()},
                  {"baked", baked}});
    return o;
}

// A fence board from a to b (ground points): a low wooden rail you see, and a collider eight
// metres tall: a jump with the button held lifts the horse some 5.5 m, and it must not carry it
// over the edge.
OJson fenceBoard(MaterialUse& mats, const std::string& name, glm::dvec3 a, glm::dvec3 b, double extra,
                 const std::string& material) {
    constexpr double kRail = 1.1, kWall = 8.0, kThick = 0.2;
    glm::dvec3 mid = (a + b) * 0.5;
    glm::dvec3 d = b - a;
    double len = std::hypot(d.x, d.z) + extra;
    double yaw = std::atan2(d.x, d.z) * 180.0 / kPi;
    OJson o = node(name);
    place(o, {mid.x, kRail / 2, mid.z}, yaw, {kThick, kRail, len});
    component(o, box({1, kWall / kRail, 1}, {0, (kWall / 2 - kRail / 2) / kRail, 0}, false));
    component(o, renderer(mats, "cube", material));
    return o;
}

OJson fences(MaterialUse& mats, const Centreline& cl, double width, const std::string& material) {
    OJson o = node("Fences");
    const auto& sm = cl.samples();
    double off = width / 2 + Layout::kFenceOffset;
    for (int side : {-1, 1}) {
        std::vector<glm::dvec3> edge;
        for (auto& s : sm)
            edge.push_back(s.pos + rightOf(s.heading) * (off * side));
        // Straight runs merge into boards of up to 12 m; on curves one board per sample step.
        // Each board reaches a little past both ends so the joints on the outside of a bend close.
        size_t a = 0;
        int k = 0;
        while (a + 1 < edge.size()) {
            size_t b = a + 1;
            while (b + 1 < edge.size() && std::fabs(sm[b + 1].heading - sm[a].heading) < 1e-9 &&
                   std::hypot(edge[b + 1].x - edge[a].x, edge[b + 1].z - edge[a].z) <= 12.0)
                ++b;
            std::string name = std::string(side < 0 ? "RailLeft " : "RailRight ") + std::to_string(++k);
            child(o, fenceBoard(mats, name, edge[a], edge[b], 0.5, material));
            a = b;
        }
    }
    // Across both ends: behind the start and past the run-out.
    for (int end = 0; end < 2; ++end) {
        const CentreSample& s = end == 0 ? sm.front() : sm.back();
        glm::dvec3 r = rightOf(s.heading);
        glm::dvec3 f = forwardOf(s.heading) * (end == 0 ? -0.1 : 0.1);
        child(o, fenceBoard(mats, end == 0 ? "RailStart" : "RailEnd", s.pos - r * (off + 0.1) + f,
                            s.pos + r * (off + 0.1) + f, 0.2, material));
    }
    return o;
}

OJson startGates(MaterialUse& mats, const Centreline& cl, double width) {
    Frame f = frameAt(cl, Layout::kGateZ);
    OJson o = node("StartGates");
    place(o, f.pos, f.yaw);
    // One gate in front of each starting place (the player at 0, rivals at +-2.5 and +-5).
    int k = 0;
    for (double x : {-5.0, -2.5, 0.0, 2.5, 5.0}) {
        OJson g = node("Gate " + std::to_string(++k), "Door");
        place(g, {x, 0.95, 0}, 0, {2.3, 1.7, 0.08});
        component(g, renderer(mats, "cube", "Gate", true));
        component(
            g, {{"type", "Animator"}, {"enabled", false}, {"controller", {{"animator", "animators/Gate"}}}});
        child(o, g);
    }
    // The stall frame: posts between the gates, a beam over them, panels out to the fences.
    for (double x : {-3.75, -1.25, 1.25, 3.75}) {
        OJson p = node("StallPost");
        place(p, {x, 1.3, 0}, 0, {0.12, 2.6, 0.4});
        component(p, renderer(mats, "cube", "GateFrame"));
        child(o, p);
    }
    OJson beam = node("GateBeam");
    place(beam, {0, 2.75, 0}, 0, {width + 0.4, 0.35, 0.5});
    component(beam, renderer(mats, "cube", "GateFrame", true));
    child(o, beam);
    double inner = 6.25, outer = width / 2 + 0.2;
    for (int side : {-1, 1}) {
        OJson p = node(side < 0 ? "GatePanelLeft" : "GatePanelRight");
        place(p, {side * (inner + outer) / 2, 1.45, 0}, 0, {outer - inner, 2.9, 0.5});
        component(p, renderer(mats, "cube", "GateFrame", true));
        child(o, p);
    }
    return o;
}

OJson water(MaterialUse& mats, const Centreline& cl, double width, const WaterEntry& w, int index) {
    Frame f = frameAt(cl, w.at + w.length / 2);
    OJson o = node("Water " + std::to_string(index), "Water", "Water");
    place(o, f.pos, f.yaw);
    component(o, box({width, 2.0, w.length}, {0, 0.5, 0}, true));
    component(o, meshRenderer(mats, flatQuad(width / 2, w.length / 2, 0.03, 4.0), "Water"));
    return o;
}

OJson refill(MaterialUse& mats, const Centreline& cl, const SaveEntry& s, int index) {
    Frame f = frameAt(cl, s.at);
    OJson o = node("Refill " + std::to_string(index), "save", "Trigger");
    place(o, f.pos + f.right * s.offset + glm::dvec3(0, 1.2, 0), f.yaw);
    component(o, {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.7}});
    component(o, renderer(mats, "sphere", "Glow"));
    return o;
}

OJson finishLine(MaterialUse& mats, const Centreline& cl, double width) {
    Frame f = frameAt(cl, cl.finish());
    OJson o = node("FinishLine (1)");
    place(o, f.pos, f.yaw);
    // As tall as the fences: a horse in the highest jump still runs through it.
    OJson trig = node("FinishTrigger", "Finish");
    component(trig, box({width, 9.0, 1.5}, {0, 4.5, 0}, true));
    child(o, trig);
    OJson banner = node("Banner");
    place(banner, {0, 4.4, 0}, 0, {width + 1.2, 1.0, 0.12});
    component(banner, renderer(mats, "cube", "Banner", true));
    child(o, banner);
    for (int side : {-1, 1}) {
        OJson p = node(side < 0 ? "PostLeft" : "PostRight");
        place(p, {side * (width / 2 + 0.6), 2.45, 0}, 0, {0.3, 4.9, 0.3});
        component(p, renderer(mats, "cube", "FinishPost", true));
        child(o, p);
    }
    OJson line = node("Line");
    place(line, {0, 0.01, 0}, 0, {width, 0.02, 0.5});
    component(line, renderer(mats, "cube", "FinishLine"));
    child(o, line);
    return o;
}

OJson levelTemplate(MaterialUse& mats, const LevelEntry& l, const Centreline& cl,
                    const EnvironmentEntry& env) {
    OJson root = node(l.name);
    OJson path = {{"type", "TrackPath"}};
    OJson pts = OJson::array();
    for (auto& p : cl.pathPoints())
        pts.push_back(vec(p));
    path["points"] = pts;
    path["width"] = num(l.width);
    path["finishDistance"] = num(cl.finish());
    OJson hd = OJson::array();
    for (auto& h : l.hurdles)
        hd.push_back(num(h.at));
    path["hurdleDistances"] = hd;
    component(root, path);
    if (!l.rivals.empty()) {
        OJson field = OJson::array();
        for (auto& r : l.rivals)
            field.push_back({{"template", "Rivals/" + (l.waterJumps.empty() ? r : leapingRival(r))}});
        component(root, {{"type", "LevelRivals"}, {"enemy", field}});
    }

    child(root, trackObject(mats, cl, l.width, env.track, "Levels/" + l.name, l.waterJumps));
    child(root, fences(mats, cl, l.width, env.fence));
    child(root, startGates(mats, cl, l.width));
    for (size_t i = 0; i < l.hurdles.size(); ++i) {
        child(root, hurdle(mats, cl, l.width, l.hurdles[i], static_cast<int>(i) + 1));
        child(root, jumpZone(cl, l.width, l.hurdles[i].at, static_cast<int>(i) + 1));
    }
    for (size_t i = 0; i < l.water.size(); ++i)
        child(root, water(mats, cl, l.width, l.water[i], static_cast<int>(i) + 1));
    for (size_t i = 0; i < l.waterJumps.size(); ++i) {
        const WaterJumpEntry& j = l.waterJumps[i];
        child(root, water(mats, cl, l.width, {j.at, j.length}, static_cast<int>(l.water.size() + i) + 1));
        child(root, waterJump(mats, cl, l.width, j, static_cast<int>(i) + 1));
    }
    for (size_t i = 0; i < l.hits.size(); ++i)
        child(root, hitObstacle(mats, cl, l.hits[i], static_cast<int>(i) + 1));
    for (size_t i = 0; i < l.saves.size(); ++i)
        child(root, refill(mats, cl, l.saves[i], static_cast<int>(i) + 1));
    child(root, finishLine(mats, cl, l.width));
    OJson target = node("AiTarget", "AiTarget");
    place(target, cl.pointAt(cl.finish() + Layout::kTargetBeyond));
    child(root, target);
    return root;
}

// ---- scenery ----------------------------------------------------------------------------------

// splitmix64: the tool's own generator, so the scenery does not depend on a library's.
struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * unit(); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

struct TrackFootprint {
    std::vector<glm::dvec3> points;
    double half;
};

// Distance from p to the nearest track edge of the block (negative: on a track).
double clearance(const std::vector<TrackFootprint>& tracks, glm::dvec3 p) {
    double best = 1e18;
    for (auto& t : tracks)
        for (size_t i = 0; i + 1 < t.points.size(); ++i) {
            glm::dvec2 a(t.points[i].x, t.points[i].z), b(t.points[i + 1].x, t.points[i + 1].z), q(p.x, p.z);
            glm::dvec2 ab = b - a;
            double u = std::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.0, 1.0);
            best = std::min(best, glm::length(q - (a + ab * u)) - t.half);
        }
    return best;
}

OJson environmentTemplate(MaterialUse& mats, const EnvironmentEntry& env,
                          const std::vector<TrackFootprint>& tracks, const std::vector<Centreline>& lines,
                          const std::string& file, size_t envIndex) {
    std::string where = "/environments/" + std::to_string(envIndex);
    glm::dvec2 lo(1e18), hi(-1e18);
    double maxHalf = 0;
    for (auto& t : tracks) {
        maxHalf = std::max(maxHalf, t.half);
        for (auto& p : t.points) {
            lo = glm::min(lo, glm::dvec2(p.x, p.z));
            hi = glm::max(hi, glm::dvec2(p.x, p.z));
        }
    }
    lo -= glm::dvec2(150.0);
    hi += glm::dvec2(150.0);
    lo = glm::floor(lo / 10.0) * 10.0;
    hi = glm::ceil(hi / 10.0) * 10.0;
    glm::dvec2 centre = (lo + hi) * 0.5, half = (hi - lo) * 0.5;

    OJson root = node(env.name);
    // Grass under everything; not "Ground", so only the track counts as ground for the horse.
    OJson ground = node("Ground");
    place(ground, {centre.x, -0.05, centre.y});
    component(ground, box({half.x * 2, 0.2, half.y * 2}, {0, -0.1, 0}, false));
    component(ground, meshRenderer(mats, flatQuad(half.x, half.y, 0.0, 8.0), env.ground));
    child(root, ground);

    Rng rng{env.seed};
    // Grandstands beside the opening straight that every track of the block shares.
    OJson stands = node("Stands");
    for (int side : {-1, 1}) {
        double x = side * (maxHalf + 12.0);
        glm::dvec3 corners[] = {{x - 3.5, 0, 6}, {x + 3.5, 0, 6}, {x - 3.5, 0, 38}, {x + 3.5, 0, 38}};
        for (auto& c : corners)
            if (clearance(tracks, c) < 2.0)
                fail(file, where,
                     "a grandstand beside the start would stand on a track; open every track with a longer "
                     "straight");
        OJson st = node(side < 0 ? "StandLeft" : "StandRight");
        place(st, {x, 0, 22}, side < 0 ? 270.0 : 90.0); // tiers rise away from the track
        // Seen from the track: base, three tiers rising away from it, a roof on two posts.
        OJson base = node("Base");
        place(base, {0, 0.5, 0}, 0, {32, 1, 7});
        component(base, renderer(mats, "cube", env.stand, true));
        child(st, base);
        for (int t = 0; t < 3; ++t) {
            OJson tier = node("Tier " + std::to_string(t + 1));
            double h = 1.0 + 0.9 * (t + 1);
            place(tier, {0, h / 2, 1.0 + 1.6 * t}, 0, {31, h, 1.8});
            component(tier, renderer(mats, "cube", env.stand, true));
            child(st, tier);
        }
        OJson roof = node("Roof");
        place(roof, {0, 6.2, 1.5}, 0, {33, 0.3, 7.5});
        component(roof, renderer(mats, "cube", env.roof, true));
        child(st, roof);
        for (int p : {-1, 1}) {
            OJson post = node("RoofPost");
            place(post, {p * 15.5, 3.1, -1.8}, 0, {0.3, 6.2, 0.3});
            component(post, renderer(mats, "cube", env.roof));
            child(st, post);
        }
        child(stands, st);
    }
    child(root, stands);
    std::vector<glm::dvec3> taken; // stand footprints and trees, to keep things apart
    for (int side : {-1, 1})
        for (double z = 6; z <= 38; z += 4)
            taken.push_back({side * (maxHalf + 12.0), 0, z});

    // Trees line the tracks a little way off, so they are seen from the saddle.
    OJson trees = node("Trees");
    int placed = 0;
    for (int attempt = 0; placed < env.trees && attempt < env.trees * 200; ++attempt) {
        const Centreline& cl = lines[rng.below(static_cast<int>(lines.size()))];
        double s = rng.range(cl.begin(), cl.end());
        double side = rng.unit() < 0.5 ? -1.0 : 1.0;
        double trunkH = rng.range(2.2, 4.0), crown = rng.range(1.6, 2.8);
        double off = rng.range(10.0, 55.0);
        double h = cl.headingAt(s);
        glm::dvec3 p = cl.pointAt(s) + rightOf(h) * (side * (off + maxHalf));
        int crownMat = rng.below(static_cast<int>(env.crowns.size()));
        double yaw = rng.range(0.0, 360.0);
        if (clearance(tracks, p) < crown + 3.0) continue;
        bool crowded = false;
        for (auto& q : taken)
            crowded = crowded || std::hypot(p.x - q.x, p.z - q.z) < crown * 2 + 1.0;
        if (crowded) continue;
        taken.push_back(p);
        ++placed;
        // The trunk carries the crown; the crown's scale undoes the trunk's so it stays round.
        glm::dvec3 trunkScale(0.4, trunkH / 2, 0.4);
        OJson tree = node("Tree " + std::to_string(placed));
        place(tree, {p.x, trunkH / 2, p.z}, yaw, trunkScale);
        component(tree, renderer(mats, "cylinder", env.trunk, true));
        OJson c = node("Crown");
        glm::dvec3 crownWorld(2 * crown, 1.8 * crown, 2 * crown);
        place(c, {0, (trunkH / 2 + crown * 0.6) / trunkScale.y, 0}, 0, crownWorld / trunkScale);
        component(c, renderer(mats, "sphere", env.crowns[crownMat], true));
        child(tree, c);
        child(trees, tree);
    }
    if (placed < env.trees)
        fail(file, where + "/trees", "room for only " + std::to_string(placed) + " trees beside the tracks");
    child(root, trees);

    OJson rocks = node("Rocks");
    placed = 0;
    for (int attempt = 0; placed < env.rocks && attempt < env.rocks * 200; ++attempt) {
        const Centreline& cl = lines[rng.below(static_cast<int>(lines.size()))];
        double s = rng.range(cl.begin(), cl.end());
        double side = rng.unit() < 0.5 ? -1.0 : 1.0;
        // Drawn z, y, x one statement each: the order of a call's arguments differs between
        // compilers, and the committed scenery was drawn in this order.
        double sz = rng.range(0.8, 2.4), sy = rng.range(0.5, 1.4), sx = rng.range(0.8, 2.6);
        glm::dvec3 size(sx, sy, sz);
        double off = rng.range(4.0, 40.0);
        double yaw = rng.range(0.0, 360.0);
        glm::dvec3 p = cl.pointAt(s) + rightOf(cl.headingAt(s)) * (side * (off + maxHalf));
        if (clearance(tracks, p) < 3.0) continue;
        bool crowded = false;
        for (auto& q : taken)
            crowded = crowded || std::hypot(p.x - q.x, p.z - q.z) < 3.0;
        if (crowded) continue;
        taken.push_back(p);
        OJson r = node("Rock " + std::to_string(++placed));
        place(r, {p.x, size.y * 0.3, p.z}, yaw, size);
        component(r, renderer(mats, "sphere", env.rock));
        child(rocks, r);
    }
    if (placed < env.rocks)
        fail(file, where + "/rocks", "room for only " + std::to_string(placed) + " rocks beside the tracks");
    child(root, rocks);

    // Low hills round the edge of the grass close the view.
    OJson hills = node("Hills");
    placed = 0;
    for (int attempt = 0; placed < env.hills && attempt < env.hills * 200; ++attempt) {
        double a = 2 * kPi * (placed + rng.unit()) / std::max(1, env.hills);
        double sz = rng.range(90, 170), sy = rng.range(18, 40),
               sx = rng.range(90, 170); // z, y, x: see the rocks
        glm::dvec3 size(sx, sy, sz);
        glm::dvec3 p(centre.x + std::sin(a) * (half.x - 40), -4, centre.y + std::cos(a) * (half.y - 40));
        if (clearance(tracks, p) < std::max(size.x, size.z) / 2 + 15) continue;
        OJson h = node("Hill " + std::to_string(++placed));
        place(h, p, rng.range(0.0, 360.0), size);
        component(h, renderer(mats, "sphere", env.hill));
        child(hills, h);
    }
    child(root, hills);
    return root;
}

OJson materialJson(const MaterialEntry& m) {
    OJson j = OJson::object();
    j["color"] = vec(m.color);
    j["texture"] = m.texture;
    j["tiling"] = vec(m.tiling);
    if (m.shininess) j["shininess"] = num(*m.shininess);
    if (m.unlit) j["unlit"] = true;
    return j;
}

} // namespace

Centreline layOut(const LevelEntry& level, const std::string& file) {
    Centreline cl(level.track, Layout::kPrestart, Layout::kRunout, Layout::kStep);
    if (!level.length) return cl;
    double extra = *level.length - cl.finish();
    if (extra < -0.0005)
        fail(file, levelPath(level) + "/length",
             "the track segments already run " + fixed(cl.finish(), 3) + " m, more than the length");
    if (extra < 0.0005) return cl;
    std::vector<Segment> segs = level.track;
    Segment closing;
    closing.length = extra;
    segs.push_back(closing);
    return Centreline(segs, Layout::kPrestart, Layout::kRunout, Layout::kStep);
}

Generated generate(const Description& d) {
    Generated out;
    MaterialUse mats;
    std::vector<Centreline> lines;
    for (auto& l : d.levels) {
        Centreline cl = layOut(l, d.file);
        checkPlacements(l, cl, d.file);
        const EnvironmentEntry& env = d.environmentOf(l.number);
        OJson tpl = levelTemplate(mats, l, cl, env);

        LevelStats st;
        st.number = l.number;
        st.name = l.name;
        st.width = l.width;
        st.finish = cl.finish();
        st.arcs = cl.arcs();
        st.tightestRadius = cl.sharpest() > 0 ? 180.0 / (kPi * cl.sharpest()) : 0.0;
        st.totalTurn = cl.totalTurn();
        st.hurdles = static_cast<int>(l.hurdles.size());
        st.water = static_cast<int>(l.water.size());
        st.hits = static_cast<int>(l.hits.size());
        st.saves = static_cast<int>(l.saves.size());
        st.timeFactor = l.timeFactor;
        st.countdown = d.race.countdown;
        st.reference = d.race.countdown + cl.finish() / d.race.referenceSpeed;
        st.limit = std::round(st.reference * l.timeFactor);
        st.coins = l.coins;
        const size_t index = static_cast<size_t>(l.number - 1);
        if (index < d.referenceTimes.size() && d.referenceTimes[index] > 0) {
            // Rounded up to a tenth of a second.
            auto medal = [&](double f) {
                return std::ceil(d.referenceTimes[index] * f * 10.0 - 1e-9) / 10.0;
            };
            st.gold = medal(d.race.gold);
            st.silver = medal(d.race.silver);
            st.bronze = medal(d.race.bronze);
        }
        Polyline path(cl.pathPoints());
        DriveSettings run;
        run.speed = d.race.runSpeed;
        st.run = drive(path, l.width, cl.finish(), run);
        DriveSettings idle;
        idle.speed = d.race.cruiseSpeed;
        idle.steer = false;
        st.idle = drive(path, l.width, cl.finish(), idle);
        st.objects = countObjects(tpl);
        out.stats.push_back(st);
        out.files.push_back({"Levels/" + l.name + ".json", writeJson(tpl)});
        lines.push_back(std::move(cl));
    }
    for (size_t e = 0; e < d.environments.size(); ++e) {
        auto& env = d.environments[e];
        std::vector<TrackFootprint> tracks;
        std::vector<Centreline> block;
        for (size_t i = 0; i < d.levels.size(); ++i)
            if (d.levels[i].number >= env.firstLevel && d.levels[i].number <= env.lastLevel) {
                TrackFootprint f;
                for (auto& s : lines[i].samples())
                    f.points.push_back(s.pos);
                f.half = d.levels[i].width / 2 + 1.0;
                tracks.push_back(std::move(f));
                block.push_back(lines[i]);
            }
        if (tracks.empty()) continue;
        OJson tpl = environmentTemplate(mats, env, tracks, block, d.file, e);
        out.files.push_back({"Env/" + env.name + ".json", writeJson(tpl)});
    }
    for (auto& name : mats.names)
        if (!d.material(name))
            fail(d.file, "/materials", "no material named \"" + name + "\"; the levels use it");
    for (auto& m : d.materials)
        out.files.push_back({"Materials/" + m.name + ".json", writeJson(materialJson(m))});
    return out;
}

namespace {

// The text between the brackets of `"key": [ ... ]`, found exactly once.
void replaceArray(std::string& text, const std::string& file, const std::string& key,
                  const std::vector<std::string>& values) {
    std::string needle = "\"" + key + "\":";
    size_t at = text.find(needle);
    if (at == std::string::npos || text.find(needle, at + 1) != std::string::npos)
        throw DescriptionError(file + ": \"" + key + "\" must appear exactly once");
    size_t open = text.find('[', at);
    size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
    if (open == std::string::npos || close == std::string::npos ||
        text.find_first_not_of(" \t\r\n", at + needle.size()) != open)
        throw DescriptionError(file + ": \"" + key + "\" is not followed by an array");
    // Keep the file's own layout: one value per line at the indentation of the first value.
    size_t lineStart = text.rfind('\n', at) + 1;
    std::string keyIndent = text.substr(lineStart, at - lineStart);
    std::string indent = keyIndent + " ";
    size_t first = text.find_first_not_of(" \t\r\n", open + 1);
    if (first < close && text[first - 1] != '[') {
        size_t ls = text.rfind('\n', first) + 1;
        if (ls > open) indent = text.substr(ls, first - ls);
    }
    std::string body = "\n";
    for (size_t i = 0; i < values.size(); ++i)
        body += indent + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
    body += keyIndent;
    text.replace(open + 1, close - open - 1, body);
}

} // namespace

std::string patchGamePlay(const std::string& text, const std::string& file,
                          const std::vector<LevelStats>& stats) {
    std::vector<std::string> times, coins, gold, silver, bronze;
    for (auto& s : stats) {
        times.push_back(std::to_string(static_cast<long long>(s.limit)));
        coins.push_back(std::to_string(s.coins));
        gold.push_back(fixed(s.gold, 1));
        silver.push_back(fixed(s.silver, 1));
        bronze.push_back(fixed(s.bronze, 1));
    }
    std::string out = text;
    replaceArray(out, file, "leveltime", times);
    replaceArray(out, file, "level_coins", coins);
    replaceArray(out, file, "goldTime", gold);
    replaceArray(out, file, "silverTime", silver);
    replaceArray(out, file, "bronzeTime", bronze);
    return out;
}

std::string statsTable(const std::vector<LevelStats>& stats) {
    std::ostringstream t;
    t << "| Level | Length (m) | Width (m) | Curves | Tightest radius (m) | Turning (deg) | Hurdles | Water "
         "| Hits | "
         "Refills | Time limit (s) | Reference (s) | Model run (s) | No input | Coins |\n";
    t << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (auto& s : stats) {
        std::string idle = s.idle.finished ? "too slow: " + fixed(s.countdown + s.idle.time, 1) + " s"
                                           : "fence at " + fixed(s.idle.reached, 0) + " m";
        std::string run = s.run.finished ? fixed(s.countdown + s.run.time, 1) : "does not finish";
        t << "| " << s.number << " | " << fixed(s.finish, 0) << " | " << fixed(s.width, 0) << " | " << s.arcs
          << " | " << (s.arcs ? fixed(s.tightestRadius, 0) : "-") << " | " << fixed(s.totalTurn, 0) << " | "
          << s.hurdles << " | " << s.water << " | " << s.hits << " | " << s.saves << " | "
          << fixed(s.limit, 0) << " (x" << fixed(s.timeFactor, 2) << ") | " << fixed(s.reference, 1) << " | "
          << run << " | " << idle << " | " << s.coins << " |\n";
    }
    return t.str();
}

} // namespace hr::levelgen
