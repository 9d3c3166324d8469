#include "platform/Animator.h"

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

template <class T> void readOptional(const Json& j, const char* key, T& out, LoadContext& ctx) {
    if (!j.contains(key)) return;
    LoadContext::Scope s(ctx, key);
    FieldCodec<T>::read(j[key], out, ctx);
}

template <class T> void readRequired(const Json& j, const char* key, T& out, LoadContext& ctx) {
    if (!j.contains(key)) ctx.fail(std::string("missing \"") + key + "\"");
    readOptional(j, key, out, ctx);
}

const Json& arrayAt(const Json& j, const char* key, LoadContext& ctx) {
    static const Json empty = Json::array();
    if (!j.contains(key)) return empty;
    if (!j[key].is_array()) {
        LoadContext::Scope s(ctx, key);
        ctx.fail("expected an array");
    }
    return j[key];
}

AnimatorGraph::ParamType paramType(const std::string& s, LoadContext& ctx) {
    if (s == "float") return AnimatorGraph::ParamType::Float;
    if (s == "bool") return AnimatorGraph::ParamType::Bool;
    if (s == "int") return AnimatorGraph::ParamType::Int;
    if (s == "trigger") return AnimatorGraph::ParamType::Trigger;
    ctx.fail("unknown parameter type '" + s + "' (float, bool, int or trigger)");
}

AnimatorGraph::Op conditionOp(const std::string& s, LoadContext& ctx) {
    if (s == "true") return AnimatorGraph::Op::True;
    if (s == "false") return AnimatorGraph::Op::False;
    if (s == "greater") return AnimatorGraph::Op::Greater;
    if (s == "less") return AnimatorGraph::Op::Less;
    if (s == "equals") return AnimatorGraph::Op::Equals;
    if (s == "notEquals") return AnimatorGraph::Op::NotEquals;
    ctx.fail("unknown condition '" + s + "' (true, false, greater, less, equals or notEquals)");
}

} // namespace

std::shared_ptr<AnimatorGraph> AnimatorGraph::parse(const Json& j, const std::string& file,
                                                    Resources* resources) {
    LoadContext ctx(file, resources, nullptr);
    if (!j.is_object()) ctx.fail("an animator graph must be an object");
    ctx.checkKeys(j, {"parameters", "states", "transitions", "defaultState"});
    auto g = std::make_shared<AnimatorGraph>();

    {
        const Json& ps = arrayAt(j, "parameters", ctx);
        LoadContext::Scope s(ctx, "parameters");
        for (size_t i = 0; i < ps.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            const Json& pj = ps[i];
            if (!pj.is_object()) ctx.fail("expected {\"name\", \"type\", \"default\"}");
            ctx.checkKeys(pj, {"name", "type", "default"});
            Parameter p;
            readRequired(pj, "name", p.name, ctx);
            std::string type;
            readRequired(pj, "type", type, ctx);
            {
                LoadContext::Scope st(ctx, "type");
                p.type = paramType(type, ctx);
            }
            p.id = Animator::stringToHash(p.name);
            for (auto& other : g->parameters) {
                if (other.name == p.name) ctx.fail("parameter '" + p.name + "' is declared twice");
                if (other.id == p.id)
                    ctx.fail("parameters '" + p.name + "' and '" + other.name + "' share a hash");
            }
            if (pj.contains("default")) {
                LoadContext::Scope sd(ctx, "default");
                switch (p.type) {
                case ParamType::Float:
                    FieldCodec<float>::read(pj["default"], p.defaultFloat, ctx);
                    break;
                case ParamType::Int:
                    FieldCodec<int>::read(pj["default"], p.defaultInt, ctx);
                    break;
                case ParamType::Bool:
                    FieldCodec<bool>::read(pj["default"], p.defaultBool, ctx);
                    break;
                case ParamType::Trigger:
                    ctx.fail("a trigger has no default");
                }
            }
            g->parameters.push_back(std::move(p));
        }
    }

    auto findParam = [&](const std::string& name) {
        for (size_t i = 0; i < g->parameters.size(); ++i)
            if (g->parameters[i].name == name) return static_cast<int>(i);
        return -1;
    };

    {
        if (!j.contains("states")) ctx.fail("a graph needs a \"states\" array");
        const Json& ss = arrayAt(j, "states", ctx);
        LoadContext::Scope s(ctx, "states");
        if (ss.empty()) ctx.fail("a graph needs at least one state");
        for (size_t i = 0; i < ss.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            const Json& sj = ss[i];
            if (!sj.is_object()) ctx.fail("expected a state object");
            ctx.checkKeys(sj, {"name", "tag", "length", "loop", "speed", "speedParameter", "events"});
            State st;
            readRequired(sj, "name", st.name, ctx);
            if (g->findState(st.name) >= 0) ctx.fail("state '" + st.name + "' is declared twice");
            st.nameHash = Animator::stringToHash(st.name);
            readOptional(sj, "tag", st.tag, ctx);
            readOptional(sj, "length", st.length, ctx);
            // A pass shorter than a millisecond would loop thousands of times a frame.
            if (!(st.length >= kMinStateLength) || !std::isfinite(st.length)) {
                LoadContext::Scope sl(ctx, "length");
                ctx.fail("a state's length must be a positive number of seconds, at least 0.001");
            }
            readOptional(sj, "loop", st.loop, ctx);
            readOptional(sj, "speed", st.speed, ctx);
            if (st.speed < 0.0f) {
                LoadContext::Scope sp(ctx, "speed");
                ctx.fail("a state's speed must not be negative (reverse playback is not supported)");
            }
            if (!(st.speed <= kMaxSpeed)) {
                LoadContext::Scope sp(ctx, "speed");
                ctx.fail("a state's speed must be at most 100");
            }
            if (sj.contains("speedParameter")) {
                std::string name;
                readOptional(sj, "speedParameter", name, ctx);
                LoadContext::Scope sp(ctx, "speedParameter");
                st.speedParameter = findParam(name);
                if (st.speedParameter < 0) ctx.fail("no parameter named '" + name + "'");
                if (g->parameters[st.speedParameter].type != ParamType::Float)
                    ctx.fail("speed parameter '" + name + "' must be a float");
            }
            const Json& es = arrayAt(sj, "events", ctx);
            LoadContext::Scope se(ctx, "events");
            for (size_t k = 0; k < es.size(); ++k) {
                LoadContext::Scope sk(ctx, k);
                const Json& ej = es[k];
                if (!ej.is_object()) ctx.fail("expected {\"time\", \"function\", \"arg\"}");
                ctx.checkKeys(ej, {"time", "function", "arg"});
                Event e;
                readRequired(ej, "time", e.time, ctx);
                if (e.time < 0.0f || e.time > 1.0f) {
                    LoadContext::Scope stt(ctx, "time");
                    ctx.fail("an event's time is normalized: 0 to 1");
                }
                readRequired(ej, "function", e.function, ctx);
                if (ej.contains("arg")) {
                    LoadContext::Scope sa(ctx, "arg");
                    const Json& a = ej["arg"];
                    if (a.is_boolean())
                        e.arg = a.get<bool>();
                    else if (a.is_number_integer())
                        e.arg = a.get<int>();
                    else if (a.is_number())
                        e.arg = a.get<float>();
                    else if (a.is_string())
                        e.arg = a.get<std::string>();
                    else if (a.is_object() && resources)
                        readArgValue(a, ArgKind::Asset, e.arg, ctx);
                    else
                        ctx.fail(
                            "an event argument is a bool, number, string or {\"kind\": \"resource path\"}");
                }
                st.events.push_back(std::move(e));
            }
            std::stable_sort(st.events.begin(), st.events.end(),
                             [](const Event& a, const Event& b) { return a.time < b.time; });
            g->states.push_back(std::move(st));
        }
    }

    if (j.contains("defaultState")) {
        std::string name;
        readOptional(j, "defaultState", name, ctx);
        g->defaultState = g->findState(name);
        LoadContext::Scope s(ctx, "defaultState");
        if (g->defaultState < 0) ctx.fail("no state named '" + name + "'");
    }

    {
        const Json& ts = arrayAt(j, "transitions", ctx);
        LoadContext::Scope s(ctx, "transitions");
        for (size_t i = 0; i < ts.size(); ++i) {
            LoadContext::Scope si(ctx, i);
            const Json& tj = ts[i];
            if (!tj.is_object()) ctx.fail("expected a transition object");
            ctx.checkKeys(tj, {"from", "to", "conditions", "duration", "exitTime", "toSelf"});
            Transition tr;
            std::string from, to;
            readRequired(tj, "from", from, ctx);
            readRequired(tj, "to", to, ctx);
            if (from == "any") {
                tr.from = -1;
            } else {
                tr.from = g->findState(from);
                LoadContext::Scope sf(ctx, "from");
                if (tr.from < 0) ctx.fail("no state named '" + from + "'");
            }
            tr.to = g->findState(to);
            if (tr.to < 0) {
                LoadContext::Scope st(ctx, "to");
                ctx.fail("no state named '" + to + "'");
            }
            readOptional(tj, "duration", tr.duration, ctx);
            if (tr.duration < 0.0f) {
                LoadContext::Scope sd(ctx, "duration");
                ctx.fail("a duration must not be negative");
            }
            if (tj.contains("exitTime") && !tj["exitTime"].is_null()) {
                tr.hasExitTime = true;
                readOptional(tj, "exitTime", tr.exitTime, ctx);
                if (tr.exitTime < 0.0f) {
                    LoadContext::Scope se(ctx, "exitTime");
                    ctx.fail("an exit time must not be negative");
                }
            }
            readOptional(tj, "toSelf", tr.toSelf, ctx);
            const Json& cs = arrayAt(tj, "conditions", ctx);
            {
                LoadContext::Scope sc(ctx, "conditions");
                for (size_t k = 0; k < cs.size(); ++k) {
                    LoadContext::Scope sk(ctx, k);
                    const Json& cj = cs[k];
                    if (!cj.is_object()) ctx.fail("expected {\"param\", \"op\", \"value\"}");
                    ctx.checkKeys(cj, {"param", "op", "value"});
                    Condition c;
                    std::string pname, op = "true";
                    readRequired(cj, "param", pname, ctx);
                    c.parameter = findParam(pname);
                    if (c.parameter < 0) {
                        LoadContext::Scope sp(ctx, "param");
                        ctx.fail("no parameter named '" + pname + "'");
                    }
                    readOptional(cj, "op", op, ctx);
                    ParamType pt = g->parameters[c.parameter].type;
                    {
                        LoadContext::Scope so(ctx, "op");
                        c.op = conditionOp(op, ctx);
                        bool boolish = pt == ParamType::Bool || pt == ParamType::Trigger;
                        bool ok = false;
                        switch (c.op) {
                        case Op::True:
                            ok = boolish;
                            break;
                        case Op::False:
                            ok = pt == ParamType::Bool;
                            break;
                        case Op::Greater:
                        case Op::Less:
                            ok = pt == ParamType::Float || pt == ParamType::Int;
                            break;
                        case Op::Equals:
                        case Op::NotEquals:
                            ok = pt == ParamType::Int;
                            break;
                        }
                        if (!ok)
                            ctx.fail("condition '" + op + "' does not apply to parameter '" + pname + "'");
                    }
                    if (c.op != Op::True && c.op != Op::False) {
                        if (!cj.contains("value")) ctx.fail("condition '" + op + "' needs a \"value\"");
                        readOptional(cj, "value", c.value, ctx);
                    } else if (cj.contains("value")) {
                        LoadContext::Scope sv(ctx, "value");
                        ctx.fail("condition '" + op + "' takes no value");
                    }
                    tr.conditions.push_back(c);
                }
            }
            if (tr.conditions.empty() && !tr.hasExitTime)
                ctx.fail("a transition needs conditions or an exit time, else it would fire every frame");
            g->transitions.push_back(std::move(tr));
        }
    }
    return g;
}

std::shared_ptr<AnimatorGraph> AnimatorGraph::load(Resources& resources, const std::string& path) {
    return resources.cachedAsset<AnimatorGraph>(kKey, path, [&]() {
        resources.resolve(path, ".json"); // refuses paths outside the content folder
        std::string file = path + ".json";
        std::shared_ptr<const Json> j;
        try {
            j = resources.loadJson(file);
        } catch (const LoadError& e) {
            throw LoadError("animator graph '" + path + "': " + e.what());
        }
        return parse(*j, file, &resources);
    });
}

int AnimatorGraph::findState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorGraph::findStateByHash(int hash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash) return static_cast<int>(i);
    return -1;
}

int AnimatorGraph::findParameter(int id) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id) return static_cast<int>(i);
    return -1;
}

} // namespace hr
