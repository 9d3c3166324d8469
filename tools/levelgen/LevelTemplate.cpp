/*
 * Builds the scene of one level as a JSON tree from its level entry, the environment entry and the
 * laid-out centreline. levelTemplate makes the root, hangs the path data and the rivals on it as
 * components, then appends the scene objects in a fixed order, from the track to the AiTarget. The
 * gates, water, refills and finish line turn a distance along the track into a Frame, place a node
 * there and give its parts in local coordinates, x across the track and z along it. The track and
 * the fences work from the centreline samples in world coordinates instead. The shared MaterialUse
 * collects the material names as they are referenced.
 */
#include "LevelTemplate.h"

#include <cmath>

#include "Generator.h"
#include "HurdleBuilder.h"
#include "Messages.h"
#include "WaterJump.h"

namespace hr::levelgen {

namespace {

// `baked`: the navigation mesh that navbake writes for this track (content/<baked>.nav).
// Water jumps cut the rivals' mesh (and only theirs) at the water.
OJson trackObject(MaterialUse& mats, const Centreline& cl, double width, const std::string& material,
                  const std::string& baked, const std::vector<WaterJumpEntry>& jumps) {
    // Each sample adds a left and then a right vertex, so sample i owns vertices 2i and 2i + 1.
    // The triangle indices below rely on that order.
    Mesh m;
    const auto& sm = cl.samples();
    for (auto& s : sm) {
        glm::dvec3 r = rightOf(s.heading);
        m.vertices.push_back(s.pos - r * (width / 2));
        m.vertices.push_back(s.pos + r * (width / 2));
        // The texture repeats once per 4 m both along and across the track, measured from the
        // first sample so that v starts at 0.
        double v = (s.s - sm.front().s) / 4.0;
        m.uvs.push_back({0.0, v});
        m.uvs.push_back({width / 4.0, v});
    }
    for (int i = 0; i + 1 < static_cast<int>(sm.size()); ++i) {
        // For i = 1 the quad uses vertices 2, 3, 4 and 5 and gives triangles 2, 4, 3 and 3, 4, 5.
        // This is the same winding as flatQuad, so the surface faces up.
        int l0 = 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        m.triangles.insert(m.triangles.end(), {l0, l1, r0, r0, l1, r1});
    }
    OJson o = node("Track", nullptr, "Ground");
    component(o,
              {{"type", "MeshCollider"}, {"vertices", m.verticesJson()}, {"triangles", m.trianglesJson()}});
    component(o, meshRenderer(mats, m, material));
    // Only the navigation surface gets the gaps; the collider and the renderer above keep the
    // unbroken strip.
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
    // The node is scaled to the visible rail, so the collider has to be given in units of that
    // scale. Its height 8 / 1.1 times the scale 1.1 comes to 8 m, and its centre lies 3.45 m above
    // the rail's centre at 0.55 m, so it spans 0 to 8 m above the ground.
    constexpr double kRail = 1.1, kWall = 8.0, kThick = 0.2;
    glm::dvec3 mid = (a + b) * 0.5;
    glm::dvec3 d = b - a;
    double len = std::hypot(d.x, d.z) + extra;
    // The board's length runs along its local z, so a board heading along +z has yaw 0 and one
    // along +x has yaw 90.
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
    // Distance from the centreline to the middle of the rail on either side.
    double off = width / 2 + Layout::kFenceOffset;
    for (int side : {-1, 1}) {
        std::vector<glm::dvec3> edge;
        edge.reserve(sm.size());
        for (auto& s : sm)
            edge.push_back(s.pos + rightOf(s.heading) * (off * side));
        // Straight runs merge into boards of up to 12 m; on curves one board per sample step.
        // Each board reaches a little past both ends so the joints on the outside of a bend close.
        size_t a = 0;
        // Numbering restarts on each side, since the side is already part of the name.
        int k = 0;
        while (a + 1 < edge.size()) {
            // A board covers at least one sample step, whatever its length, so the walk along the
            // edge moves on each time round. The heading is compared with that of the board's
            // first sample, not its neighbour, so small turns cannot add up unnoticed within one
            // board.
            size_t b = a + 1;
            while (b + 1 < edge.size() && std::fabs(sm[b + 1].heading - sm[a].heading) < 1e-9 &&
                   std::hypot(edge[b + 1].x - edge[a].x, edge[b + 1].z - edge[a].z) <= 12.0)
                ++b;
            std::string name = std::string(side < 0 ? "RailLeft " : "RailRight ") + std::to_string(++k);
            child(o, fenceBoard(mats, name, edge[a], edge[b], 0.5, material));
            // The next board starts at the very point where this one ended, which leaves no gap in
            // the run.
            a = b;
        }
    }
    // Across both ends: behind the start and past the run-out.
    for (int end = 0; end < 2; ++end) {
        const CentreSample& s = end == 0 ? sm.front() : sm.back();
        glm::dvec3 r = rightOf(s.heading);
        // Shifted outwards by half the board's thickness, so its inner face lies on the end of the
        // track. The extra 0.1 m at both sides carries it to the outer faces of the side rails.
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
    // Gates are 2.3 m wide at a spacing of 2.5 m. The 0.2 m left between two of them holds a post
    // 0.12 m wide with 4 cm free on either side, so changing one of these numbers means checking
    // the others.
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
    // The underside is at 2.575 m, just below the post tops at 2.6 m, so no slit shows between
    // them.
    place(beam, {0, 2.75, 0}, 0, {width + 0.4, 0.35, 0.5});
    component(beam, renderer(mats, "cube", "GateFrame", true));
    child(o, beam);
    // The panels begin 1.25 m outside the middle of the outermost gates, where the next post would
    // stand. On a track 16 m wide they run from 6.25 to 8.2 m, so each is 1.95 m long and centred
    // at 7.225 m. Their length is positive only when the track is wider than 12.1 m.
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
    // The object stands at the middle of the stretch: water from 100 m with a length of 6 m is
    // placed at 103 m. Box and quad are straight and take the heading found there.
    Frame f = frameAt(cl, w.at + w.length / 2);
    OJson o = node("Water " + std::to_string(index), "Water", "Water");
    place(o, f.pos, f.yaw);
    // The trigger reaches from 0.5 m below the track to 1.5 m above it.
    component(o, box({width, 2.0, w.length}, {0, 0.5, 0}, true));
    // Lifted 3 cm so the water does not coincide with the track surface and flicker against it.
    component(o, meshRenderer(mats, flatQuad(width / 2, w.length / 2, 0.03, 4.0), "Water"));
    return o;
}

OJson refill(MaterialUse& mats, const Centreline& cl, const SaveEntry& s, int index) {
    Frame f = frameAt(cl, s.at);
    OJson o = node("Refill " + std::to_string(index), "save", "Trigger");
    // A positive offset moves the refill to the right of the centreline. With its 0.7 m radius the
    // trigger spans heights from 0.5 to 1.9 m.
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
    // The banner's ends meet the middles of the posts, and its top at 4.9 m is level with theirs.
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
} // namespace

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
    // Kept in the order of the level's entries, which checkPlacements accepts only when ascending.
    path["hurdleDistances"] = hd;
    component(root, path);
    // A level without rivals gets no LevelRivals component at all. With water jumps on the track,
    // leapingRival supplies the template name used for each rival.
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
        // A water jump also gets an ordinary water object. Its number continues after the plain
        // water, so with two water entries the first jump's water is Water 3, while the jump
        // itself is numbered from 1.
        child(root, water(mats, cl, l.width, {j.at, j.length}, static_cast<int>(l.water.size() + i) + 1));
        child(root, waterJump(mats, cl, l.width, j, static_cast<int>(i) + 1));
    }
    for (size_t i = 0; i < l.hits.size(); ++i)
        child(root, hitObstacle(mats, cl, l.hits[i], static_cast<int>(i) + 1));
    for (size_t i = 0; i < l.saves.size(); ++i)
        child(root, refill(mats, cl, l.saves[i], static_cast<int>(i) + 1));
    child(root, finishLine(mats, cl, l.width));
    OJson target = node("AiTarget", "AiTarget");
    // Placed past the finish, so that rivals heading for it do not stop on the line.
    place(target, cl.pointAt(cl.finish() + Layout::kTargetBeyond));
    child(root, target);
    return root;
}

} // namespace hr::levelgen
