/*
 * Turns a checked description into the texts of the content files and the figures of each level,
 * all held in memory and returned together. Each level is laid out, checked, expanded into a
 * template and driven twice in simulation; its centreline is then kept so that the scenery pass
 * can find it at the same index as its level. One MaterialUse goes through both the level and the
 * scenery builders, which is why material names are checked only after the two passes.
 */
#include "Generator.h"

#include <cmath>

#include "LevelTemplate.h"
#include "Messages.h"
#include "PlacementChecks.h"
#include "Scenery.h"

namespace hr::levelgen {

namespace {

// Shininess and unlit are written only when the description sets them, so an absent key means the
// default.
OJson materialJson(const MaterialEntry& m) {
    OJson j = OJson::object();
    j["color"] = vec(m.color);
    j["texture"] = m.texture;
    j["tiling"] = vec(m.tiling);
    if (m.shininess) j["shininess"] = num(*m.shininess);
    if (m.unlit) j["unlit"] = true;
    return j;
}

// The figures of one laid-out level: its shape, its limits and medal times, and how the model runs
// and an idle horse fare on it.
LevelStats levelStats(const Description& d, const LevelEntry& l, const Centreline& cl, const OJson& tpl) {
    LevelStats st;
    st.number = l.number;
    st.name = l.name;
    st.width = l.width;
    st.finish = cl.finish();
    st.arcs = cl.arcs();
    // Takes sharpest() as degrees of turn per metre, so 1.91 gives a radius of about 30 m. A track
    // with no curve has 0 there and keeps 0 instead of dividing by it.
    st.tightestRadius = cl.sharpest() > 0 ? 180.0 / (kPi * cl.sharpest()) : 0.0;
    st.totalTurn = cl.totalTurn();
    st.hurdles = static_cast<int>(l.hurdles.size());
    st.water = static_cast<int>(l.water.size());
    st.hits = static_cast<int>(l.hits.size());
    st.saves = static_cast<int>(l.saves.size());
    st.timeFactor = l.timeFactor;
    st.countdown = d.race.countdown;
    // With the default rules, a 650 m track takes 5.71 + 650 / 13 = 55.71 s; a time factor of 1.3
    // makes that 72.4, and the limit is 72.
    st.reference = d.race.countdown + cl.finish() / d.race.referenceSpeed;
    st.limit = std::round(st.reference * l.timeFactor);
    st.coins = l.coins;
    const size_t index = static_cast<size_t>(l.number - 1);
    // Level 1 reads entry 0. A level past the end of the list, or with a time of 0, keeps its
    // medals at 0. The 1e-9 stops floating-point noise from adding a tenth: 60 s at 1.02 gives
    // 61.2, not 61.3.
    if (index < d.referenceTimes.size() && d.referenceTimes[index] > 0) {
        // Rounded up to a tenth of a second.
        auto medal = [&](double f) { return std::ceil(d.referenceTimes[index] * f * 10.0 - 1e-9) / 10.0; };
        st.gold = medal(d.race.gold);
        st.silver = medal(d.race.silver);
        st.bronze = medal(d.race.bronze);
    }
    // Both drives share this path and the track width, so their results differ only by speed and
    // steering.
    Polyline path(cl.pathPoints());
    DriveSettings run;
    run.speed = d.race.runSpeed;
    st.run = drive(path, l.width, cl.finish(), run);
    DriveSettings idle;
    idle.speed = d.race.cruiseSpeed;
    idle.steer = false;
    st.idle = drive(path, l.width, cl.finish(), idle);
    st.objects = countObjects(tpl);
    return st;
}

// The scenery of one environment, round the tracks of the levels it holds; null when it holds none.
OJson sceneryOf(MaterialUse& mats, const Description& d, const std::vector<Centreline>& lines, size_t e) {
    // Relies on lines[i] being the centreline of d.levels[i], as generate builds them.
    auto& env = d.environments[e];
    std::vector<TrackFootprint> tracks;
    std::vector<Centreline> block;
    for (size_t i = 0; i < d.levels.size(); ++i)
        if (d.levels[i].number >= env.firstLevel && d.levels[i].number <= env.lastLevel) {
            TrackFootprint f;
            for (auto& s : lines[i].samples())
                f.points.push_back(s.pos);
            // Half the track width plus a metre of margin: a 16 m track gives 9.
            f.half = d.levels[i].width / 2 + 1.0;
            tracks.push_back(std::move(f));
            block.push_back(lines[i]);
        }
    // Becomes a JSON null, which generate takes as a sign to write no file for this environment.
    if (tracks.empty()) return nullptr;
    return environmentTemplate(mats, env, tracks, block, d.file, e);
}

} // namespace

Centreline layOut(const LevelEntry& level, const std::string& file) {
    Centreline cl(level.track, Layout::kPrestart, Layout::kRunout, Layout::kStep);
    if (!level.length) return cl;
    double extra = *level.length - cl.finish();
    // Half a millimetre either way counts as equal, so rounding in the summed segments neither
    // raises an error nor adds a sliver of track.
    if (extra < -0.0005)
        fail(file, levelPath(level) + "/length",
             "the track segments already run " + fixed(cl.finish(), 3) + " m, more than the length");
    if (extra < 0.0005) return cl;
    // The centreline is built again from a longer copy of the segments, because the runout has to
    // come after the closing straight. Segments of 580 m with a length of 600 get a straight of 20
    // m.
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
        // Comes before the template, so that objects are built only from distances that fit the
        // laid-out track.
        checkPlacements(l, cl, d.file);
        const EnvironmentEntry& env = d.environmentOf(l.number);
        OJson tpl = levelTemplate(mats, l, cl, env);
        out.stats.push_back(levelStats(d, l, cl, tpl));
        out.files.push_back({"Levels/" + l.name + ".json", writeJson(tpl)});
        // Moved only now, since the template and the figures above still read it.
        lines.push_back(std::move(cl));
    }
    for (size_t e = 0; e < d.environments.size(); ++e) {
        OJson tpl = sceneryOf(mats, d, lines, e);
        if (tpl.is_null()) continue;
        out.files.push_back({"Env/" + d.environments[e].name + ".json", writeJson(tpl)});
    }
    // The list of used names is complete only here, after levels and scenery. The check goes one
    // way: a material that nothing uses is still written below.
    for (auto& name : mats.names)
        if (!d.material(name))
            fail(d.file, "/materials", "no material named \"" + name + "\"; the levels use it");
    for (auto& m : d.materials)
        out.files.push_back({"Materials/" + m.name + ".json", writeJson(materialJson(m))});
    return out;
}

} // namespace hr::levelgen
