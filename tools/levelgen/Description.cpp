/*
 * Turns the JSON description of the levels into plain structs and refuses anything it does not
 * understand. Loading parses the text, then a small wrapper that pairs each JSON value with its
 * path is handed down through one reader per section, so an error names the exact place. Once all
 * sections are read, the checks that span them run: level coverage by environments and material
 * names. The first mistake throws a DescriptionError, so a caller gets a fully checked description
 * or none. Finish times from a neighbouring reference file are added last, and that file may be
 * absent.
 */
#include "Description.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace hr::levelgen {

using Json = nlohmann::json;

// The switch has no default case, so a compiler that warns about unhandled enum values can point
// out a newly added kind.
const char* hurdleTag(HurdleKind k) {
    switch (k) {
    case HurdleKind::Single:
        return "singlehurdle";
    case HurdleKind::Double:
        return "doublehurdle";
    case HurdleKind::Instantiate:
        return "hurdleinstantiate";
    case HurdleKind::Plain:
        return "hurdle";
    }
    // Reached only by a value outside the enum, which is then treated as a plain hurdle.
    return "hurdle";
}

// Returns null for an unknown name. The pointer leads into `materials`, so it must not be kept
// across a change to that list.
const MaterialEntry* Description::material(const std::string& name) const {
    for (auto& m : materials)
        if (m.name == name) return &m;
    return nullptr;
}

// Both ends of a range count as inside. Parsing guarantees exactly one match for every level of
// the description, so the throw is for a number that no range covers.
const EnvironmentEntry& Description::environmentOf(int levelNumber) const {
    for (auto& e : environments)
        if (levelNumber >= e.firstLevel && levelNumber <= e.lastLevel) return e;
    throw DescriptionError(file + ": /environments: no environment covers level " +
                           std::to_string(levelNumber));
}

namespace {

// A value of the description with its JSON path, for messages.
struct Node {
    // The value and the file name are borrowed and only the path is copied, so a Node must not
    // outlive the document or the name it was made from. It may outlive its parent Node, because
    // it refers to the document and not to the parent.
    const Json& j;
    std::string path;
    const std::string& file;

    // Marked noreturn because callers go on as if the check had passed. A width of 25 in the first
    // level reads "FILE: /levels/0/width: 25 is outside 14 .. 20", and the root's empty path is
    // shown as "/".
    [[noreturn]] void fail(const std::string& message) const {
        throw DescriptionError(file + ": " + (path.empty() ? "/" : path) + ": " + message);
    }
    bool has(const char* key) const { return j.contains(key); }
    // The key is tested first because the const operator[] of the JSON library has undefined
    // behaviour for a missing key. This is also what makes a key required: readers call has()
    // first for the optional ones.
    Node operator[](const char* key) const {
        if (!j.contains(key)) fail(std::string("missing \"") + key + "\"");
        return Node{j[key], path + "/" + key, file};
    }
    // The index is not checked, so callers compare size() first or loop up to it.
    Node operator[](size_t i) const { return Node{j[i], path + "/" + std::to_string(i), file}; }
    // Without this overload a literal n[0] would be ambiguous, since 0 converts equally well to a
    // null `const char*` and to size_t.
    Node operator[](int i) const { return (*this)[static_cast<size_t>(i)]; }
    // The library also gives a size for values that are not arrays, 1 for a number for example, so
    // readers call array() before they trust it.
    size_t size() const { return j.size(); }

    // Refuses keys outside the list, so a misspelled optional key is reported and does not
    // silently leave its default in force. Missing keys are not noticed here but when they are
    // read.
    const Node& object(std::initializer_list<const char*> allowed) const {
        if (!j.is_object()) fail("expected an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed)
                ok = ok || it.key() == a;
            if (!ok) Node{it.value(), path + "/" + it.key(), file}.fail("unknown key \"" + it.key() + "\"");
        }
        return *this;
    }
    const Node& array() const {
        if (!j.is_array()) fail("expected an array");
        return *this;
    }
    double number(double lo, double hi) const {
        if (!j.is_number()) fail("expected a number");
        double v = j.get<double>();
        // The bounds are inclusive. The finite test is needed because NaN compares false with both
        // bounds and would pass.
        if (!std::isfinite(v) || v < lo || v > hi) {
            std::ostringstream s;
            s << v << " is outside " << lo << " .. " << hi;
            fail(s.str());
        }
        return v;
    }
    int integer(int lo, int hi) const {
        // A number written with a fraction, even 3.0, is refused. The range is tested as a double
        // before the cast, so 5000000000 is reported and never wraps into a small int.
        if (!j.is_number_integer()) fail("expected a whole number");
        return static_cast<int>(number(lo, hi));
    }
    std::string string() const {
        if (!j.is_string()) fail("expected a string");
        return j.get<std::string>();
    }
    bool boolean() const {
        if (!j.is_boolean()) fail("expected true or false");
        return j.get<bool>();
    }
};

// Takes exactly N numbers, all held to the same bounds. A bad one is reported with its own index
// in the path.
template <int N> glm::vec<N, double> vector(const Node& n, double lo, double hi) {
    n.array();
    if (n.size() != N) n.fail("expected " + std::to_string(N) + " numbers");
    glm::vec<N, double> v;
    for (int i = 0; i < N; ++i)
        v[i] = n[i].number(lo, hi);
    return v;
}

// Every key is optional, and one left out keeps the value RaceRules starts with. If medals are
// given, all three are required.
RaceRules readRace(const Node& n) {
    n.object({"countdown", "referenceSpeed", "cruiseSpeed", "runSpeed", "medals"});
    RaceRules r;
    if (n.has("medals")) {
        Node m = n["medals"];
        m.object({"gold", "silver", "bronze"});
        r.gold = m["gold"].number(1, 3);
        // Each medal's lower bound is the one before it, so the three must be read in this order.
        // With gold at 1.2, a silver of 1.1 is refused, while an equal 1.2 passes.
        r.silver = m["silver"].number(r.gold, 3);
        r.bronze = m["bronze"].number(r.silver, 3);
    }
    if (n.has("countdown")) r.countdown = n["countdown"].number(0, 60);
    if (n.has("referenceSpeed")) r.referenceSpeed = n["referenceSpeed"].number(1, 100);
    if (n.has("cruiseSpeed")) r.cruiseSpeed = n["cruiseSpeed"].number(0.1, 100);
    if (n.has("runSpeed")) r.runSpeed = n["runSpeed"].number(0.1, 100);
    return r;
}

MaterialEntry readMaterial(const std::string& name, const Node& n) {
    n.object({"color", "texture", "tiling", "shininess", "unlit"});
    static const char* textures[] = {"", "grass", "dirt", "water", "wood", "stone", "banner"};
    MaterialEntry m;
    m.name = name;
    // The colour is the one required key, four components from 0 to 1.
    m.color = vector<4>(n["color"], 0, 1);
    if (n.has("texture")) {
        m.texture = n["texture"].string();
        bool known = false;
        for (const char* t : textures)
            known = known || m.texture == t;
        if (!known) n["texture"].fail("unknown texture \"" + m.texture + "\"");
    }
    if (n.has("tiling")) m.tiling = vector<2>(n["tiling"], 0.001, 10000);
    if (n.has("shininess")) m.shininess = n["shininess"].number(0, 1);
    if (n.has("unlit")) m.unlit = n["unlit"].boolean();
    return m;
}

// Material names are only copied here. Whether they exist is checked in parseDescription, which
// has the list of materials.
EnvironmentEntry readEnvironment(const Node& n) {
    n.object({"name", "levels", "seed", "ground", "track", "fence", "trunk", "crowns", "rock", "stand",
              "roof", "hill", "trees", "rocks", "hills"});
    EnvironmentEntry e;
    e.name = n["name"].string();
    Node lv = n["levels"];
    lv.array();
    if (lv.size() != 2) lv.fail("expected [first level, last level]");
    e.firstLevel = lv[0].integer(1, 1000);
    // The first level is the lower bound of the last, so a range cannot run backwards, and [3, 3]
    // covers a single level.
    e.lastLevel = lv[1].integer(e.firstLevel, 1000);
    // The upper limit of 2^30 keeps the seed within an int, and the lower one keeps the unsigned
    // cast from wrapping.
    e.seed = static_cast<uint64_t>(n["seed"].integer(0, 1 << 30));
    e.ground = n["ground"].string();
    e.track = n["track"].string();
    e.fence = n["fence"].string();
    e.trunk = n["trunk"].string();
    e.rock = n["rock"].string();
    e.stand = n["stand"].string();
    e.roof = n["roof"].string();
    e.hill = n["hill"].string();
    Node crowns = n["crowns"];
    crowns.array();
    if (crowns.size() == 0) crowns.fail("needs at least one material");
    for (size_t i = 0; i < crowns.size(); ++i)
        e.crowns.push_back(crowns[i].string());
    e.trees = n["trees"].integer(0, 200);
    e.rocks = n["rocks"].integer(0, 100);
    e.hills = n["hills"].integer(0, 20);
    return e;
}

Segment readSegment(const Node& n) {
    Segment s;
    // A value that is not an object falls through to the check below, which reports it.
    if (n.j.is_object() && n.has("straight")) {
        // Only this key is allowed now, so a straight that also has a radius is refused as an
        // unknown key.
        n.object({"straight"});
        s.kind = Segment::Kind::Straight;
        s.length = n["straight"].number(1, 5000);
        return s;
    }
    n.object({"right", "left", "radius"});
    // Equal answers mean that both directions were given or neither, and both cases are errors.
    if (n.has("right") == n.has("left"))
        n.fail("a segment is {\"straight\": m} or {\"right\"|\"left\": degrees, \"radius\": m}");
    s.kind = Segment::Kind::Arc;
    bool right = n.has("right");
    double deg = (right ? n["right"] : n["left"]).number(1, 180);
    // The sign carries the direction: 90 degrees right is stored as 90, 90 degrees left as -90.
    s.turn = right ? deg : -deg;
    s.radius = n["radius"].number(30, 5000);
    return s;
}

// A list of [distance where it begins, length] with the length in minLength .. maxLength.
std::vector<std::pair<double, double>> readStretches(const Node& list, const char* shape, double minLength,
                                                     double maxLength) {
    // `shape` is only the message for an entry that is not a pair. Numbers out of range are
    // reported by number() with their own path.
    list.array();
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < list.size(); ++i) {
        Node w = list[i];
        w.array();
        if (w.size() != 2) w.fail(shape);
        out.push_back({w[0].number(0, 100000), w[1].number(minLength, maxLength)});
    }
    return out;
}

// `index` is the hurdle's place in its list, from 0, and is used only to choose the default side
// of the opening.
HurdleEntry readHurdle(const Node& n, int index) {
    n.array();
    if (n.size() < 2 || n.size() > 3)
        n.fail("a hurdle is [distance, kind] or [distance, kind, \"left\"|\"right\"]");
    HurdleEntry h;
    h.at = n[0].number(0, 100000);
    std::string k = n[1].string();
    if (k == "single")
        h.kind = HurdleKind::Single;
    else if (k == "double")
        h.kind = HurdleKind::Double;
    else if (k == "instantiate")
        h.kind = HurdleKind::Instantiate;
    else if (k == "plain")
        h.kind = HurdleKind::Plain;
    else
        n[1].fail("unknown hurdle kind \"" + k + "\" (single, double, instantiate, plain)");
    // The openings alternate unless the description says otherwise: right, left, right, ...
    h.gapSide = index % 2 == 0 ? 1 : -1;
    // A side given here does not shift the alternation, which depends on the index alone: if
    // hurdle 1 is set to right, hurdle 2 is still right by default.
    if (n.size() == 3) {
        std::string side = n[2].string();
        if (side == "right")
            h.gapSide = 1;
        else if (side == "left")
            h.gapSide = -1;
        else
            n[2].fail("the opening is \"left\" or \"right\"");
    }
    return h;
}

// The number comes from the level's place in the list, so inserting a level renumbers and renames
// all that follow it.
LevelEntry readLevel(const Node& n, int number) {
    n.object({"width", "length", "track", "hurdles", "water", "waterJumps", "hits", "saves", "rivals", "time",
              "coins"});
    LevelEntry l;
    l.number = number;
    l.name = "Level" + std::to_string(number);
    l.width = n["width"].number(14, 20);
    Node track = n["track"];
    track.array();
    for (size_t i = 0; i < track.size(); ++i)
        l.track.push_back(readSegment(track[i]));
    if (n.has("length")) l.length = n["length"].number(100, 5000);
    // The "track" key must be present even when it is empty, and then the length has to be stated.
    // A level with segments may give a length as well.
    if (l.track.empty() && !l.length) track.fail("an empty track needs a \"length\"");
    // The test for an empty list has to come first, because the others read the first segment. An
    // opening arc fails as well as a short straight.
    if (!l.track.empty() && (l.track[0].kind != Segment::Kind::Straight || l.track[0].length < 40))
        track[0].fail("every track opens with a straight of at least 40 m (the start and the stands)");
    if (n.has("hurdles")) {
        Node hs = n["hurdles"];
        hs.array();
        for (size_t i = 0; i < hs.size(); ++i)
            l.hurdles.push_back(readHurdle(hs[i], static_cast<int>(i)));
    }
    if (n.has("water"))
        for (auto [at, length] : readStretches(n["water"], "water is [distance, length]", 6, 12))
            l.water.push_back({at, length});
    if (n.has("waterJumps"))
        for (auto [at, length] : readStretches(n["waterJumps"], "a water jump is [distance, length]", 3, 6))
            l.waterJumps.push_back({at, length});
    if (n.has("hits")) {
        Node hs = n["hits"];
        hs.array();
        for (size_t i = 0; i < hs.size(); ++i) {
            Node h = hs[i];
            h.array();
            if (h.size() != 3) h.fail("a hit obstacle is [distance, offset, \"rock\"|\"barrel\"]");
            // The entry starts as a rock, so below only "barrel" changes it and any other word is
            // an error.
            HitEntry s{h[0].number(0, 100000), h[1].number(-10, 10), false};
            std::string k = h[2].string();
            if (k == "barrel")
                s.barrel = true;
            else if (k != "rock")
                h[2].fail("unknown obstacle \"" + k + "\" (rock, barrel)");
            l.hits.push_back(s);
        }
    }
    if (n.has("saves")) {
        Node ss = n["saves"];
        ss.array();
        for (size_t i = 0; i < ss.size(); ++i) {
            Node s = ss[i];
            s.array();
            if (s.size() != 2) s.fail("a refill is [distance, offset]");
            l.saves.push_back({s[0].number(0, 100000), s[1].number(-10, 10)});
        }
    }
    if (n.has("rivals")) {
        Node rs = n["rivals"];
        rs.array();
        if (rs.size() > 8) rs.fail("at most 8 rivals");
        for (size_t i = 0; i < rs.size(); ++i) {
            std::string name = rs[i].string();
            // The empty name needs its own test, because the search finds no bad character in it
            // either. Slashes, dots and spaces are refused, so the name stays a single plain word.
            bool plain =
                !name.empty() &&
                name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                    std::string::npos;
            if (!plain)
                rs[i].fail("a rival is the name of a template in content/Rivals (letters and digits)");
            l.rivals.push_back(name);
        }
    }
    // Below 1 too: the limit is a fraction of a reference time that a run at full speed beats.
    l.timeFactor = n["time"].number(0.5, 3.0);
    l.coins = n["coins"].integer(0, 1000000);
    return l;
}

} // namespace

Description parseDescription(const Json& j, const std::string& file) {
    Node root{j, "", file};
    root.object({"race", "materials", "environments", "levels"});
    Description d;
    d.file = file;
    if (root.has("race")) d.race = readRace(root["race"]);
    Node mats = root["materials"];
    // The keys here are free names, so the fixed key list of object() cannot be used and only the
    // type is checked.
    if (!mats.j.is_object()) mats.fail("expected an object of materials by name");
    // The library keeps object keys sorted, so the materials come out in order of name and not in
    // the order they were written.
    for (auto it = mats.j.begin(); it != mats.j.end(); ++it)
        d.materials.push_back(readMaterial(it.key(), Node{it.value(), mats.path + "/" + it.key(), file}));
    Node envs = root["environments"];
    envs.array();
    for (size_t i = 0; i < envs.size(); ++i)
        d.environments.push_back(readEnvironment(envs[i]));
    Node levels = root["levels"];
    levels.array();
    if (levels.size() == 0) levels.fail("no levels");
    for (size_t i = 0; i < levels.size(); ++i)
        d.levels.push_back(readLevel(levels[i], static_cast<int>(i) + 1));

    // Every level in exactly one environment, and every material name known.
    for (size_t i = 0; i < d.levels.size(); ++i) {
        // Counts the ranges that hold this level. With [1, 5] and [5, 8], level 5 counts 2 and
        // fails, and a gap between ranges counts 0. A range that runs past the last level is
        // accepted.
        int covering = 0;
        for (auto& e : d.environments)
            covering += d.levels[i].number >= e.firstLevel && d.levels[i].number <= e.lastLevel;
        if (covering != 1)
            envs.fail("level " + std::to_string(i + 1) + " is in " + std::to_string(covering) +
                      " environments; it must be in exactly one");
    }
    for (size_t i = 0; i < d.environments.size(); ++i) {
        auto& e = d.environments[i];
        // Each name is paired with its key so that the error can point to it, as in
        // /environments/0/roof. For a crown the path stops at the whole list.
        std::vector<std::pair<const char*, std::string>> names = {
            {"ground", e.ground}, {"track", e.track}, {"fence", e.fence}, {"trunk", e.trunk},
            {"rock", e.rock},     {"stand", e.stand}, {"roof", e.roof},   {"hill", e.hill}};
        for (auto& c : e.crowns)
            names.push_back({"crowns", c});
        for (auto& [key, name] : names)
            if (!d.material(name)) envs[i][key].fail("no material named \"" + name + "\"");
    }
    return d;
}

Description loadDescription(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DescriptionError(path + ": cannot be read");
    Json j;
    try {
        j = Json::parse(in);
    } catch (const Json::parse_error& e) {
        throw DescriptionError(path + ": not valid JSON: " + e.what());
    }
    Description d = parseDescription(j, path);
    // The reference file is looked for beside the description: "a/b.json" gives
    // "a/reference.json", and a path without a slash gives plain "reference.json". The name is
    // stored even if no such file exists.
    size_t slash = path.find_last_of('/');
    d.referenceFile =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "reference.json";
    std::ifstream ref(d.referenceFile, std::ios::binary);
    // Having no reference file is not an error: the list of times just stays empty.
    if (!ref) return d;
    try {
        Json r = Json::parse(ref);
        // at() throws a library exception for a missing key, which the catch below turns into a
        // DescriptionError. The Node carries the reference file's name, so its messages point
        // there and not to the description.
        Node times{r.at("finish_times"), "/finish_times", d.referenceFile};
        times.array();
        // Times are matched to levels by position alone, so the counts must agree or a level would
        // have no time or the wrong one.
        if (times.size() != d.levels.size()) times.fail("one finish time per level is needed");
        for (size_t i = 0; i < times.size(); ++i)
            d.referenceTimes.push_back(times[i].number(0, 100000));
    } catch (const Json::exception& e) {
        throw DescriptionError(d.referenceFile + ": " + e.what());
    }
    return d;
}

} // namespace hr::levelgen
