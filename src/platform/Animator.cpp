/*
 * Reads an animator graph from JSON and resolves the names in it to indices and hashes. Each kind
 * of record has a shape with its table-read members, allowed keys and checks; checkRecord and
 * readFields apply it, and the read functions add what depends on the rest of the graph. The order
 * in parse matters: parameters come first, then states, then the default state and transitions,
 * because later stages look names up in earlier ones. Lookup tables are derived last. The first
 * error ends the load, reported with the JSON path held by the LoadContext scopes.
 */
#include "platform/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/AnimatorLimits.h"
#include "platform/LoadError.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/TextEscape.h"

namespace hr {

using Json = nlohmann::json;

// ---- Graph asset --------------------------------------------------------------------------------

namespace {

using Graph = AnimatorGraph;

// An absent key leaves `out` untouched, so the value it already holds serves as the default.
template <class T> void readOptional(const Json& j, const char* key, T& out, LoadContext& ctx) {
    if (!j.contains(key)) return;
    LoadContext::Scope s(ctx, key);
    FieldCodec<T>::read(j[key], out, ctx);
}

template <class T> void readRequired(const Json& j, const char* key, T& out, LoadContext& ctx) {
    // fail does not return, and no scope is open for the key yet, so the error points at the
    // enclosing object.
    if (!j.contains(key)) ctx.fail(std::string("missing \"") + key + "\"");
    readOptional(j, key, out, ctx);
}

// One record of the file: the members read straight into it through their codecs, in this
// order, with those it cannot do without and the checks that follow a member once it is read;
// every key it may hold; and what it must be when it is not an object.
template <class S> struct RecordShape {
    using Check = void (*)(const S&, const Graph&, LoadContext&);
    StructBuilder<S> fields;
    std::vector<std::string> required;
    // Matched by member name: a check whose name is not among `fields` would not run.
    std::vector<std::pair<std::string, Check>> checks;
    // Wider than `fields`: a key read by hand must be listed here too, or checkRecord refuses it.
    std::vector<std::string> keys;
    const char* expected;
};

// Runs before the members are read, so a misspelt optional key is an error instead of silently
// leaving the default in place.
template <class S> void checkRecord(const Json& j, const RecordShape<S>& shape, LoadContext& ctx) {
    if (!j.is_object()) ctx.fail(shape.expected);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(shape.keys.begin(), shape.keys.end(), it.key()) == shape.keys.end()) {
            LoadContext::Scope s(ctx, it.key());
            ctx.fail("unknown key '" + it.key() + "'");
        }
}

// Goes through the members in the order of the table, not of the file, so that order decides which
// of several errors is reported.
template <class S>
void readFields(const Json& j, const RecordShape<S>& shape, S& out, const Graph& g, LoadContext& ctx) {
    for (const auto& m : shape.fields.members) {
        if (j.contains(m.name)) {
            LoadContext::Scope s(ctx, m.name);
            m.read(out, j[m.name], ctx);
        } else if (std::find(shape.required.begin(), shape.required.end(), m.name) != shape.required.end()) {
            ctx.fail("missing \"" + m.name + "\"");
        }
        // Runs for absent optional members as well, so a default value has to pass its own check.
        for (const auto& [after, check] : shape.checks)
            if (after == m.name) check(out, g, ctx);
    }
}

// For checks made outside the scope in which the member was read: it opens the key's scope again
// so the error path names the key.
[[noreturn]] void failAt(LoadContext& ctx, const char* key, const std::string& message) {
    LoadContext::Scope s(ctx, key);
    ctx.fail(message);
}

// Just the name is read through the table. The default needs the type to choose its codec, so
// readParameter reads both by hand.
const RecordShape<Graph::Parameter>& parameterShape() {
    // Built on the first call and shared by later ones, as are the other shapes below.
    static const RecordShape<Graph::Parameter> shape{
        StructBuilder<Graph::Parameter>().field("name", &Graph::Parameter::name),
        {"name"},
        {},
        {"name", "type", "default"},
        "expected {\"name\", \"type\", \"default\"}"};
    return shape;
}

const RecordShape<Graph::State>& stateShape() {
    static const RecordShape<Graph::State> shape{
        StructBuilder<Graph::State>()
            .field("name", &Graph::State::name)
            .field("tag", &Graph::State::tag)
            .field("length", &Graph::State::length)
            .field("loop", &Graph::State::loop)
            .field("speed", &Graph::State::speed),
        {"name"},
        {{"name",
          [](const Graph::State& st, const Graph& g, LoadContext& ctx) {
              // The state being read is not in the graph yet, so a match can only be an earlier
              // state.
              if (g.findState(st.name) >= 0) ctx.fail("state '" + st.name + "' is declared twice");
          }},
         // A pass shorter than a millisecond would loop thousands of times a frame.
         {"length",
          [](const Graph::State& st, const Graph&, LoadContext& ctx) {
              // The negated comparison also refuses NaN, which fails every comparison; infinity
              // would pass it and needs the second test.
              if (!(st.length >= kMinStateLength) || !std::isfinite(st.length))
                  failAt(ctx, "length",
                         "a state's length must be a positive number of seconds, at least 0.001");
          }},
         {"speed",
          [](const Graph::State& st, const Graph&, LoadContext& ctx) {
              if (st.speed < 0.0f)
                  failAt(ctx, "speed",
                         "a state's speed must not be negative (reverse playback is not supported)");
              // A NaN speed gets past the test above and is stopped by this negated form.
              if (!(st.speed <= kMaxSpeed)) failAt(ctx, "speed", "a state's speed must be at most 100");
          }}},
        {"name", "tag", "length", "loop", "speed", "speedParameter", "events"},
        "expected a state object"};
    return shape;
}

const RecordShape<Graph::Event>& eventShape() {
    static const RecordShape<Graph::Event> shape{StructBuilder<Graph::Event>()
                                                     .field("time", &Graph::Event::time)
                                                     .field("function", &Graph::Event::function),
                                                 {"time", "function"},
                                                 {{"time",
                                                   [](const Graph::Event& e, const Graph&, LoadContext& ctx) {
                                                       if (e.time < 0.0f || e.time > 1.0f)
                                                           failAt(ctx, "time",
                                                                  "an event's time is normalized: 0 to 1");
                                                   }}},
                                                 {"time", "function", "arg"},
                                                 "expected {\"time\", \"function\", \"arg\"}"};
    return shape;
}

// "from" and "to" name states, and "exitTime" (null = none) comes before "toSelf" in the order
// errors are reported, so those three are read by hand around the table.
const RecordShape<Graph::Transition>& transitionShape() {
    // Nothing is listed as required because readTransition demands "from" and "to" itself.
    static const RecordShape<Graph::Transition> shape{
        StructBuilder<Graph::Transition>().field("duration", &Graph::Transition::duration),
        {},
        {{"duration",
          [](const Graph::Transition& tr, const Graph&, LoadContext& ctx) {
              if (tr.duration < 0.0f) failAt(ctx, "duration", "a duration must not be negative");
          }}},
        {"from", "to", "conditions", "duration", "exitTime", "toSelf"},
        "expected a transition object"};
    return shape;
}

// Every key of a condition depends on its parameter's type, so only its shape is declared.
const RecordShape<Graph::Condition>& conditionShape() {
    static const RecordShape<Graph::Condition> shape{
        {}, {}, {}, {"param", "op", "value"}, "expected {\"param\", \"op\", \"value\"}"};
    return shape;
}

// Calls `each` for every element of the array under `key` (absent = empty), with the JSON path
// pointing at the element.
template <class F> void forEachIn(const Json& j, const char* key, LoadContext& ctx, F each) {
    if (!j.contains(key)) return;
    LoadContext::Scope s(ctx, key);
    if (!j[key].is_array()) ctx.fail("expected an array");
    for (size_t i = 0; i < j[key].size(); ++i) {
        LoadContext::Scope si(ctx, i);
        each(j[key][i]);
    }
}

Graph::ParamType paramType(const std::string& s, LoadContext& ctx) {
    if (s == "float") return Graph::ParamType::Float;
    if (s == "bool") return Graph::ParamType::Bool;
    if (s == "int") return Graph::ParamType::Int;
    if (s == "trigger") return Graph::ParamType::Trigger;
    ctx.fail("unknown parameter type '" + s + "' (float, bool, int or trigger)");
}

Graph::Op conditionOp(const std::string& s, LoadContext& ctx) {
    if (s == "true") return Graph::Op::True;
    if (s == "false") return Graph::Op::False;
    if (s == "greater") return Graph::Op::Greater;
    if (s == "less") return Graph::Op::Less;
    if (s == "equals") return Graph::Op::Equals;
    if (s == "notEquals") return Graph::Op::NotEquals;
    ctx.fail("unknown condition '" + s + "' (true, false, greater, less, equals or notEquals)");
}

// Returns a position in `parameters`, or -1. Positions can be stored because parameters are only
// appended, and all are in place before the first state is read.
int findParam(const Graph& g, const std::string& name) {
    for (size_t i = 0; i < g.parameters.size(); ++i)
        if (g.parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Needs p.type to be set already: it picks both the codec and which of the default fields is
// written. A trigger refuses the key whatever its value.
void readDefault(const Json& pj, Graph::Parameter& p, LoadContext& ctx) {
    if (!pj.contains("default")) return;
    LoadContext::Scope sd(ctx, "default");
    switch (p.type) {
    case Graph::ParamType::Float:
        FieldCodec<float>::read(pj["default"], p.defaultFloat, ctx);
        break;
    case Graph::ParamType::Int:
        FieldCodec<int>::read(pj["default"], p.defaultInt, ctx);
        break;
    case Graph::ParamType::Bool:
        FieldCodec<bool>::read(pj["default"], p.defaultBool, ctx);
        break;
    case Graph::ParamType::Trigger:
        ctx.fail("a trigger has no default");
    }
}

Graph::Parameter readParameter(const Json& pj, const Graph& g, LoadContext& ctx) {
    Graph::Parameter p;
    checkRecord(pj, parameterShape(), ctx);
    readFields(pj, parameterShape(), p, g, ctx);
    std::string type;
    readRequired(pj, "type", type, ctx);
    {
        LoadContext::Scope st(ctx, "type");
        p.type = paramType(type, ctx);
    }
    p.id = Animator::stringToHash(p.name);
    // Equal names also have equal hashes, so the name is compared first to give the plainer
    // message. A shared hash between different names is refused because findParameter goes by id
    // and would find only the first of the two.
    for (const auto& other : g.parameters) {
        if (other.name == p.name) ctx.fail("parameter '" + p.name + "' is declared twice");
        if (other.id == p.id) ctx.fail("parameters '" + p.name + "' and '" + other.name + "' share a hash");
    }
    readDefault(pj, p, ctx);
    return p;
}

// The JSON type decides what the argument holds. Integers are tested before is_number, which is
// true for them as well: 2 becomes an int, 2.0 a float. An object needs resources to be resolved
// against, and without them it ends in the error.
void readEventArg(const Json& a, ArgValue& arg, LoadContext& ctx) {
    if (a.is_boolean())
        arg = a.get<bool>();
    else if (a.is_number_integer())
        arg = a.get<int>();
    else if (a.is_number())
        arg = a.get<float>();
    else if (a.is_string())
        arg = a.get<std::string>();
    else if (a.is_object() && ctx.resources())
        readArgValue(a, ArgKind::Asset, arg, ctx);
    else
        ctx.fail("an event argument is a bool, number, string or {\"kind\": \"resource path\"}");
}

Graph::Event readEvent(const Json& ej, const Graph& g, LoadContext& ctx) {
    Graph::Event e;
    checkRecord(ej, eventShape(), ctx);
    readFields(ej, eventShape(), e, g, ctx);
    if (ej.contains("arg")) {
        LoadContext::Scope sa(ctx, "arg");
        readEventArg(ej["arg"], e.arg, ctx);
    }
    return e;
}

Graph::State readState(const Json& sj, const Graph& g, LoadContext& ctx) {
    Graph::State st;
    checkRecord(sj, stateShape(), ctx);
    readFields(sj, stateShape(), st, g, ctx);
    st.nameHash = Animator::stringToHash(st.name);
    if (sj.contains("speedParameter")) {
        std::string name;
        readOptional(sj, "speedParameter", name, ctx);
        LoadContext::Scope sp(ctx, "speedParameter");
        // Kept as an index, and checked for -1 before it is used to look at the parameter's type.
        st.speedParameter = findParam(g, name);
        if (st.speedParameter < 0) ctx.fail("no parameter named '" + name + "'");
        if (g.parameters[st.speedParameter].type != Graph::ParamType::Float)
            ctx.fail("speed parameter '" + name + "' must be a float");
    }
    forEachIn(sj, "events", ctx, [&](const Json& ej) { st.events.push_back(readEvent(ej, g, ctx)); });
    // Puts events in playing order whatever the file's order. The stable sort keeps events at the
    // same time as written: 0.5 "a", 0.2 "b", 0.5 "c" becomes b, a, c.
    std::stable_sort(st.events.begin(), st.events.end(),
                     [](const Graph::Event& a, const Graph::Event& b) { return a.time < b.time; });
    return st;
}

// Pairs tests with parameter types. Floats can be compared by greater and less but not for
// equality, and a trigger can be tested for being set but not for being unset.
bool opApplies(Graph::Op op, Graph::ParamType pt) {
    using P = Graph::ParamType;
    switch (op) {
    case Graph::Op::True:
        return pt == P::Bool || pt == P::Trigger;
    case Graph::Op::False:
        return pt == P::Bool;
    case Graph::Op::Greater:
    case Graph::Op::Less:
        return pt == P::Float || pt == P::Int;
    case Graph::Op::Equals:
    case Graph::Op::NotEquals:
        return pt == P::Int;
    }
    return false;
}

Graph::Condition readCondition(const Json& cj, const Graph& g, LoadContext& ctx) {
    Graph::Condition c;
    checkRecord(cj, conditionShape(), ctx);
    // An omitted "op" means "true", so {"param": "X"} alone is enough for a bool or trigger; for a
    // float or int opApplies then refuses it.
    std::string pname, op = "true";
    readRequired(cj, "param", pname, ctx);
    c.parameter = findParam(g, pname);
    if (c.parameter < 0) failAt(ctx, "param", "no parameter named '" + pname + "'");
    readOptional(cj, "op", op, ctx);
    {
        LoadContext::Scope so(ctx, "op");
        c.op = conditionOp(op, ctx);
        // Safe to index here, since a missing parameter has already failed above.
        if (!opApplies(c.op, g.parameters[c.parameter].type))
            ctx.fail("condition '" + op + "' does not apply to parameter '" + pname + "'");
    }
    // The four comparing tests must have a value and the other two must not, so a value that would
    // be ignored is reported.
    if (c.op != Graph::Op::True && c.op != Graph::Op::False) {
        if (!cj.contains("value")) ctx.fail("condition '" + op + "' needs a \"value\"");
        readOptional(cj, "value", c.value, ctx);
    } else if (cj.contains("value")) {
        failAt(ctx, "value", "condition '" + op + "' takes no value");
    }
    c.type = g.parameters[c.parameter].type;
    // Rounds to the nearest whole number, halves away from zero: 2.4 gives 2, 2.5 gives 3 and -2.5
    // gives -3.
    c.intValue = static_cast<int>(std::lround(c.value));
    return c;
}

Graph::Transition readTransition(const Json& tj, const Graph& g, LoadContext& ctx) {
    Graph::Transition tr;
    checkRecord(tj, transitionShape(), ctx);
    std::string from, to;
    readRequired(tj, "from", from, ctx);
    readRequired(tj, "to", to, ctx);
    // "any" is stored as -1, which is also findState's answer for an unknown name, so the next
    // line tests the text as well as the index. A state named "any" could not be chosen as a
    // source.
    tr.from = from == "any" ? -1 : g.findState(from);
    if (from != "any" && tr.from < 0) failAt(ctx, "from", "no state named '" + from + "'");
    tr.to = g.findState(to);
    if (tr.to < 0) failAt(ctx, "to", "no state named '" + to + "'");
    readFields(tj, transitionShape(), tr, g, ctx);
    // Null counts as absent. The separate flag is what lets 0 be a real exit time, distinct from
    // none.
    if (tj.contains("exitTime") && !tj["exitTime"].is_null()) {
        tr.hasExitTime = true;
        readOptional(tj, "exitTime", tr.exitTime, ctx);
        if (tr.exitTime < 0.0f) failAt(ctx, "exitTime", "an exit time must not be negative");
    }
    readOptional(tj, "toSelf", tr.toSelf, ctx);
    forEachIn(tj, "conditions", ctx,
              [&](const Json& cj) { tr.conditions.push_back(readCondition(cj, g, ctx)); });
    if (tr.conditions.empty() && !tr.hasExitTime)
        ctx.fail("a transition needs conditions or an exit time, else it would fire every frame");
    return tr;
}

} // namespace

// Builds the whole graph or fails; a partly read one is never returned. Each element is appended
// after its reader has returned, so readers see just the elements before their own.
std::shared_ptr<AnimatorGraph> AnimatorGraph::parse(const Json& j, const std::string& file,
                                                    Resources* resources) {
    LoadContext ctx(file, resources, nullptr);
    if (!j.is_object()) ctx.fail("an animator graph must be an object");
    ctx.checkKeys(j, {"parameters", "states", "transitions", "defaultState"});
    auto g = std::make_shared<AnimatorGraph>();
    forEachIn(j, "parameters", ctx,
              [&](const Json& pj) { g->parameters.push_back(readParameter(pj, *g, ctx)); });
    if (!j.contains("states")) ctx.fail("a graph needs a \"states\" array");
    // forEachIn accepts an empty array, so that case is refused here; a value that is not an array
    // is left for forEachIn to report.
    if (j["states"].is_array() && j["states"].empty())
        failAt(ctx, "states", "a graph needs at least one state");
    forEachIn(j, "states", ctx, [&](const Json& sj) { g->states.push_back(readState(sj, *g, ctx)); });
    // Has to follow the states, as the name is looked up among them. Without the key, defaultState
    // keeps its initial value.
    if (j.contains("defaultState")) {
        std::string name;
        readOptional(j, "defaultState", name, ctx);
        g->defaultState = g->findState(name);
        if (g->defaultState < 0) failAt(ctx, "defaultState", "no state named '" + name + "'");
    }
    forEachIn(j, "transitions", ctx,
              [&](const Json& tj) { g->transitions.push_back(readTransition(tj, *g, ctx)); });
    // Gives each distinct function name one slot, numbered by first appearance across all states:
    // events "a", "b", "a" get slots 0, 1, 0.
    for (auto& st : g->states)
        for (auto& e : st.events) {
            auto& names = g->eventFunctions;
            auto at = std::find(names.begin(), names.end(), e.function);
            // For a new name `at` is the end, so this is the index the name is about to get. It is
            // taken before push_back, which may invalidate `at`.
            e.slot = static_cast<int>(at - names.begin());
            if (at == names.end()) names.push_back(e.function);
        }
    // One list per state, sized first because the loop indexes it by `from`. The lists hold
    // transition positions in file order, so `transitions` must not be reordered afterwards.
    g->fromState.resize(g->states.size());
    for (size_t i = 0; i < g->transitions.size(); ++i) {
        int from = g->transitions[i].from;
        (from < 0 ? g->fromAny : g->fromState[from]).push_back(static_cast<int>(i));
    }
    auto timed = [&](const std::vector<int>& list) {
        return std::any_of(list.begin(), list.end(), [&](int i) { return g->transitions[i].hasExitTime; });
    };
    // A timed transition from "any" can leave every state, so one is enough to mark them all. The
    // loop below then adds states with a timed exit of their own: with three states and just one
    // such exit, from state 1, the marks are 0, 1, 0.
    g->timedExit.assign(g->states.size(), timed(g->fromAny));
    for (size_t s = 0; s < g->states.size(); ++s)
        if (timed(g->fromState[s])) g->timedExit[s] = 1;
    return g;
}

std::shared_ptr<AnimatorGraph> AnimatorGraph::load(Resources& resources, const std::string& path) {
    return resources.cachedAsset<AnimatorGraph>(kKey, path, [&]() {
        resources.resolve(path, ".json"); // refuses paths outside the content folder
        std::string file = path + ".json";
        std::shared_ptr<const Json> j;
        // Only the loading of the JSON is wrapped, to add the graph's path to the message. Errors
        // from parse pass through as they are, since its context was given the file name.
        try {
            j = resources.loadJson(file);
        } catch (const LoadError& e) {
            throw LoadError("animator graph '" + path + "': " + e.what());
        }
        return parse(*j, file, &resources);
    });
}

// Gives the first match in file order, or -1. It is also used during parsing, when it sees just
// the states read so far.
int AnimatorGraph::findState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// Expects a hash made as in readState, by Animator::stringToHash on the state's name; the earliest
// state with that hash is returned.
int AnimatorGraph::findStateByHash(int hash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash) return static_cast<int>(i);
    return -1;
}

// Takes the hash of the name, not a position, and returns the position. Parsed graphs have unique
// ids, so at most one parameter matches.
int AnimatorGraph::findParameter(int id) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id) return static_cast<int>(i);
    return -1;
}

} // namespace hr
