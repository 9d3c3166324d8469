#include "Scenery.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Messages.h"

namespace hr::levelgen {

namespace {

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

// One block's scenery as it is built: every piece draws from the one generator in a fixed order
// (ground, stands, trees, rocks, hills), so the committed scenery comes out the same.
struct SceneryBuilder {
    SceneryBuilder(MaterialUse& m, const EnvironmentEntry& e, const std::vector<TrackFootprint>& t,
                   const std::vector<Centreline>& l, const std::string& f, std::string w)
        : mats(m), env(e), tracks(t), lines(l), file(f), where(std::move(w)) {}

    MaterialUse& mats;
    const EnvironmentEntry& env;
    const std::vector<TrackFootprint>& tracks;
    const std::vector<Centreline>& lines;
    const std::string& file;
    std::string where;
    Rng rng{env.seed};
    glm::dvec2 centre{0.0}, half{0.0}; // the grass, 150 m round the tracks on a 10 m grid
    double maxHalf = 0;                // the widest track's footprint
    std::vector<glm::dvec3> taken;     // stand footprints and trees, to keep things apart

    void measure() {
        glm::dvec2 lo(1e18), hi(-1e18);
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
        centre = (lo + hi) * 0.5;
        half = (hi - lo) * 0.5;
    }

    // Grass under everything; not "Ground", so only the track counts as ground for the horse.
    OJson ground() {
        OJson o = node("Ground");
        place(o, {centre.x, -0.05, centre.y});
        component(o, box({half.x * 2, 0.2, half.y * 2}, {0, -0.1, 0}, false));
        component(o, meshRenderer(mats, flatQuad(half.x, half.y, 0.0, 8.0), env.ground));
        return o;
    }

    // Seen from the track: base, three tiers rising away from it, a roof on two posts.
    OJson stand(int side) {
        double x = side * (maxHalf + 12.0);
        glm::dvec3 corners[] = {{x - 3.5, 0, 6}, {x + 3.5, 0, 6}, {x - 3.5, 0, 38}, {x + 3.5, 0, 38}};
        for (auto& c : corners)
            if (clearance(tracks, c) < 2.0)
                fail(file, where,
                     "a grandstand beside the start would stand on a track; open every track with a longer "
                     "straight");
        OJson st = node(side < 0 ? "StandLeft" : "StandRight");
        place(st, {x, 0, 22}, side < 0 ? 270.0 : 90.0); // tiers rise away from the track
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
        return st;
    }

    // Grandstands beside the opening straight that every track of the block shares.
    OJson stands() {
        OJson o = node("Stands");
        for (int side : {-1, 1})
            child(o, stand(side));
        for (int side : {-1, 1})
            for (double z = 6; z <= 38; z += 4)
                taken.push_back({side * (maxHalf + 12.0), 0, z});
        return o;
    }

    bool crowded(glm::dvec3 p, double apart) const {
        bool near = false;
        for (auto& q : taken)
            near = near || std::hypot(p.x - q.x, p.z - q.z) < apart;
        return near;
    }

    // Trees line the tracks a little way off, so they are seen from the saddle.
    OJson trees() {
        OJson o = node("Trees");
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
            if (crowded(p, crown * 2 + 1.0)) continue;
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
            child(o, tree);
        }
        if (placed < env.trees)
            fail(file, where + "/trees",
                 "room for only " + std::to_string(placed) + " trees beside the tracks");
        return o;
    }

    OJson rocks() {
        OJson o = node("Rocks");
        int placed = 0;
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
            if (crowded(p, 3.0)) continue;
            taken.push_back(p);
            OJson r = node("Rock " + std::to_string(++placed));
            place(r, {p.x, size.y * 0.3, p.z}, yaw, size);
            component(r, renderer(mats, "sphere", env.rock));
            child(o, r);
        }
        if (placed < env.rocks)
            fail(file, where + "/rocks",
                 "room for only " + std::to_string(placed) + " rocks beside the tracks");
        return o;
    }

    // Low hills round the edge of the grass close the view.
    OJson hills() {
        OJson o = node("Hills");
        int placed = 0;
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
            child(o, h);
        }
        return o;
    }
};

} // namespace

OJson environmentTemplate(MaterialUse& mats, const EnvironmentEntry& env,
                          const std::vector<TrackFootprint>& tracks, const std::vector<Centreline>& lines,
                          const std::string& file, size_t envIndex) {
    SceneryBuilder b{mats, env, tracks, lines, file, "/environments/" + std::to_string(envIndex)};
    b.measure();
    OJson root = node(env.name);
    child(root, b.ground());
    child(root, b.stands());
    child(root, b.trees());
    child(root, b.rocks());
    child(root, b.hills());
    return root;
}

} // namespace hr::levelgen
