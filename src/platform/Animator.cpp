#include "platform/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/TextEscape.h"

namespace hr {

// Bounds on the work one frame can ask of an animator, whatever content says.
constexpr float kMinStateLength = 0.001f; // seconds of one pass
constexpr float kMaxSpeed = 100.0f;       // a state's and an animator's multiplier
constexpr int kMaxPassesPerStep = 64;     // loop passes whose events fire in one frame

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

// ---- Animator -----------------------------------------------------------------------------------

using PT = AnimatorGraph::ParamType;

int Animator::stringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

void Animator::reflect(TypeBuilder<Animator>& t) {
    t.field("controller", &Animator::controller).field("speed", &Animator::speed);
}

void Animator::onCreate() {
    scene().system<AnimatorSystem>().add(*this);
    bind();
}

void Animator::onDestroy() {
    if (auto* s = scene().findSystem<AnimatorSystem>()) s->remove(*this);
}

void Animator::setController(std::shared_ptr<AnimatorGraph> graph) {
    controller = std::move(graph);
    bind();
}

bool Animator::bind() const {
    if (bound_ == controller.get()) return bound_ != nullptr;
    hold_ = controller;
    bound_ = controller.get();
    values_.clear();
    state_ = -1;
    next_ = -1;
    time_ = nextTime_ = blendElapsed_ = blendDuration_ = 0.0f;
    if (!bound_) return false;
    for (auto& p : bound_->parameters) {
        Value v;
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        values_.push_back(v);
    }
    state_ = bound_->defaultState;
    return true;
}

void Animator::noteOnce(const std::string& key, const std::string& line) const {
    if (!noted_.insert(key).second) return;
    log().write("animator", sceneObject().name() + ": " + line);
}

bool Animator::layerOk(int layer, const char* what) const {
    if (layer == 0) return true;
    noteOnce(std::string("layer:") + what,
             std::string(what) + " on layer " + std::to_string(layer) + " ignored: graphs have one layer");
    return false;
}

int Animator::paramIndex(std::string_view name, const char* what) const {
    if (!bind()) {
        noteOnce("nocontroller", "no controller: parameter writes and reads are ignored");
        return -1;
    }
    for (size_t i = 0; i < bound_->parameters.size(); ++i)
        if (bound_->parameters[i].name == name) return static_cast<int>(i);
    noteOnce("param:" + std::string(name), std::string(what) + ": no parameter '" + std::string(name) + "'");
    return -1;
}

int Animator::paramIndex(int id, const char* what) const {
    if (!bind()) {
        noteOnce("nocontroller", "no controller: parameter writes and reads are ignored");
        return -1;
    }
    int i = bound_->findParameter(id);
    if (i < 0)
        noteOnce("id:" + std::to_string(id),
                 std::string(what) + ": no parameter with id " + std::to_string(id));
    return i;
}

bool Animator::checkType(int index, PT want, const char* what) const {
    if (index < 0) return false;
    const auto& p = bound_->parameters[index];
    bool ok = p.type == want || (want == PT::Bool && p.type == PT::Trigger);
    if (!ok)
        noteOnce("type:" + p.name + ":" + what,
                 std::string(what) + ": parameter '" + p.name + "' has another type");
    return ok;
}

bool Animator::hasParameter(std::string_view name) const {
    if (!bind()) return false;
    for (auto& p : bound_->parameters)
        if (p.name == name) return true;
    return false;
}

bool Animator::hasParameter(int id) const {
    return bind() && bound_->findParameter(id) >= 0;
}

void Animator::setFloat(std::string_view name, float value) {
    int i = paramIndex(name, "setFloat");
    if (checkType(i, PT::Float, "setFloat")) values_[i].f = value;
}
void Animator::setFloat(int id, float value) {
    int i = paramIndex(id, "setFloat");
    if (checkType(i, PT::Float, "setFloat")) values_[i].f = value;
}

namespace {
float damp(float current, float target, float dampTime, float deltaTime) {
    if (dampTime <= 0.0f) return target;
    if (deltaTime <= 0.0f) return current;
    return current + (target - current) * (1.0f - std::exp(-deltaTime / dampTime));
}
} // namespace

void Animator::setFloat(std::string_view name, float target, float dampTime, float deltaTime) {
    int i = paramIndex(name, "setFloat");
    if (checkType(i, PT::Float, "setFloat")) values_[i].f = damp(values_[i].f, target, dampTime, deltaTime);
}
void Animator::setFloat(int id, float target, float dampTime, float deltaTime) {
    int i = paramIndex(id, "setFloat");
    if (checkType(i, PT::Float, "setFloat")) values_[i].f = damp(values_[i].f, target, dampTime, deltaTime);
}
void Animator::setBool(std::string_view name, bool value) {
    int i = paramIndex(name, "setBool");
    if (checkType(i, PT::Bool, "setBool")) values_[i].b = value;
}
void Animator::setBool(int id, bool value) {
    int i = paramIndex(id, "setBool");
    if (checkType(i, PT::Bool, "setBool")) values_[i].b = value;
}
void Animator::setInteger(std::string_view name, int value) {
    int i = paramIndex(name, "setInteger");
    if (checkType(i, PT::Int, "setInteger")) values_[i].i = value;
}
void Animator::setInteger(int id, int value) {
    int i = paramIndex(id, "setInteger");
    if (checkType(i, PT::Int, "setInteger")) values_[i].i = value;
}
void Animator::setTrigger(std::string_view name) {
    int i = paramIndex(name, "setTrigger");
    if (checkType(i, PT::Trigger, "setTrigger")) values_[i].b = true;
}
void Animator::setTrigger(int id) {
    int i = paramIndex(id, "setTrigger");
    if (checkType(i, PT::Trigger, "setTrigger")) values_[i].b = true;
}
void Animator::resetTrigger(std::string_view name) {
    int i = paramIndex(name, "resetTrigger");
    if (checkType(i, PT::Trigger, "resetTrigger")) values_[i].b = false;
}
void Animator::resetTrigger(int id) {
    int i = paramIndex(id, "resetTrigger");
    if (checkType(i, PT::Trigger, "resetTrigger")) values_[i].b = false;
}
float Animator::getFloat(std::string_view name) const {
    int i = paramIndex(name, "getFloat");
    return checkType(i, PT::Float, "getFloat") ? values_[i].f : 0.0f;
}
float Animator::getFloat(int id) const {
    int i = paramIndex(id, "getFloat");
    return checkType(i, PT::Float, "getFloat") ? values_[i].f : 0.0f;
}
bool Animator::getBool(std::string_view name) const {
    int i = paramIndex(name, "getBool");
    return checkType(i, PT::Bool, "getBool") ? values_[i].b : false;
}
bool Animator::getBool(int id) const {
    int i = paramIndex(id, "getBool");
    return checkType(i, PT::Bool, "getBool") ? values_[i].b : false;
}
int Animator::getInteger(std::string_view name) const {
    int i = paramIndex(name, "getInteger");
    return checkType(i, PT::Int, "getInteger") ? values_[i].i : 0;
}
int Animator::getInteger(int id) const {
    int i = paramIndex(id, "getInteger");
    return checkType(i, PT::Int, "getInteger") ? values_[i].i : 0;
}

void Animator::startTransition(int to, float seconds, float targetTime) {
    if (seconds <= 0.0f) {
        state_ = to;
        time_ = targetTime;
        next_ = -1;
        blendElapsed_ = blendDuration_ = 0.0f;
        return;
    }
    next_ = to;
    nextTime_ = targetTime;
    blendElapsed_ = 0.0f;
    blendDuration_ = seconds;
}

void Animator::crossFade(std::string_view stateName, float normalizedTransitionDuration, int layer) {
    if (!layerOk(layer, "crossFade") || !bind()) return;
    int to = bound_->findState(stateName);
    if (to < 0) {
        noteOnce("state:" + std::string(stateName), "crossFade: no state '" + std::string(stateName) + "'");
        return;
    }
    float seconds = std::max(0.0f, normalizedTransitionDuration) * bound_->states[state_].length;
    startTransition(to, seconds, 0.0f);
}

void Animator::crossFadeInFixedTime(std::string_view stateName, float seconds, int layer) {
    if (!layerOk(layer, "crossFadeInFixedTime") || !bind()) return;
    int to = bound_->findState(stateName);
    if (to < 0) {
        noteOnce("state:" + std::string(stateName), "crossFade: no state '" + std::string(stateName) + "'");
        return;
    }
    startTransition(to, std::max(0.0f, seconds), 0.0f);
}

void Animator::play(std::string_view stateName, int layer, float normalizedTime) {
    if (!layerOk(layer, "play") || !bind()) return;
    int to = bound_->findState(stateName);
    if (to < 0) {
        noteOnce("state:" + std::string(stateName), "play: no state '" + std::string(stateName) + "'");
        return;
    }
    const auto& st = bound_->states[to];
    float t = std::max(0.0f, normalizedTime);
    startTransition(to, 0.0f, st.loop ? t : std::min(t, 1.0f));
}

std::string Animator::currentStateName(int layer) const {
    if (layer != 0 || !bind()) return {};
    return bound_->states[state_].name;
}

std::string Animator::currentStateTag(int layer) const {
    if (layer != 0 || !bind()) return {};
    return bound_->states[state_].tag;
}

bool Animator::isCurrentStateTag(std::string_view tag, int layer) const {
    return layer == 0 && bind() && bound_->states[state_].tag == tag;
}

bool Animator::isCurrentState(std::string_view name, int layer) const {
    return layer == 0 && bind() && bound_->states[state_].name == name;
}

float Animator::normalizedTime(int layer) const {
    return layer == 0 && bind() ? time_ : 0.0f;
}

bool Animator::isInTransition(int layer) const {
    return layer == 0 && bind() && next_ >= 0;
}

std::string Animator::nextStateName(int layer) const {
    if (layer != 0 || !bind() || next_ < 0) return {};
    return bound_->states[next_].name;
}

AnimatorPose Animator::pose() const {
    AnimatorPose p;
    if (!bind()) return p;
    p.state = bound_->states[state_].name;
    p.normalizedTime = time_;
    if (next_ >= 0) {
        p.nextState = bound_->states[next_].name;
        p.nextNormalizedTime = nextTime_;
        p.blend = blendDuration_ > 0.0f ? std::clamp(blendElapsed_ / blendDuration_, 0.0f, 1.0f) : 1.0f;
    }
    for (size_t i = 0; i < bound_->parameters.size(); ++i)
        if (bound_->parameters[i].type == PT::Float)
            p.floats.emplace_back(bound_->parameters[i].name, values_[i].f);
    return p;
}

float Animator::stateRate(int s) const {
    const auto& st = bound_->states[s];
    float mul = st.speedParameter >= 0 ? values_[st.speedParameter].f : 1.0f;
    float rate = st.speed * mul * speed / st.length;
    return std::isfinite(rate) && rate > 0.0f ? rate : 0.0f;
}

// Moves normalized time `t` of state `s` on by dt and collects the events it passes. An event at
// time e fires when e + pass lies in [before, after): once per pass of a loop, and an event at 1 of a
// non-looping state fires as it reaches its end.
float Animator::stepTime(int s, float& t, float dt, std::vector<Pending>* events) const {
    const auto& st = bound_->states[s];
    float before = t;
    float after = before + stateRate(s) * dt;
    if (after <= before) return before;
    if (!st.loop) {
        if (before >= 1.0f) return before;
        bool end = after >= 1.0f;
        if (end) after = 1.0f;
        if (events)
            for (auto& e : st.events)
                if (e.time >= before && (e.time < after || (end && e.time <= 1.0f)))
                    events->push_back({e.function, e.arg});
        t = after;
        return after;
    }
    if (events && !st.events.empty()) {
        // A frame longer than many passes (a tiny state, a huge step) fires each event a bounded
        // number of times rather than stalling the frame. The passes are counted in an int: a
        // float stops counting at 2^24, where adding one no longer changes it.
        const float firstPass = std::floor(before);
        const float span = std::floor(after) - firstPass;
        const int passes =
            span < static_cast<float>(kMaxPassesPerStep) ? static_cast<int>(span) : kMaxPassesPerStep;
        for (int i = 0; i <= passes; ++i)
            for (auto& e : st.events) {
                float at = firstPass + static_cast<float>(i) + e.time;
                if (at >= before && at < after) events->push_back({e.function, e.arg});
            }
    }
    t = after;
    return after;
}

bool Animator::conditionsHold(const AnimatorGraph::Transition& tr) const {
    for (auto& c : tr.conditions) {
        const Value& v = values_[c.parameter];
        PT type = bound_->parameters[c.parameter].type;
        float x = type == PT::Int ? static_cast<float>(v.i) : v.f;
        bool ok = false;
        switch (c.op) {
        case AnimatorGraph::Op::True:
            ok = v.b;
            break;
        case AnimatorGraph::Op::False:
            ok = !v.b;
            break;
        case AnimatorGraph::Op::Greater:
            ok = x > c.value;
            break;
        case AnimatorGraph::Op::Less:
            ok = x < c.value;
            break;
        case AnimatorGraph::Op::Equals:
            ok = v.i == static_cast<int>(std::lround(c.value));
            break;
        case AnimatorGraph::Op::NotEquals:
            ok = v.i != static_cast<int>(std::lround(c.value));
            break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::consumeTriggers(const AnimatorGraph::Transition& tr) {
    for (auto& c : tr.conditions)
        if (bound_->parameters[c.parameter].type == PT::Trigger) values_[c.parameter].b = false;
}

void Animator::advance(float dt) {
    if (dt <= 0.0f || !bind()) return;
    if (!(speed <= kMaxSpeed)) { // NaN too
        if (noted_.insert("speed").second)
            reportContentError("Animator on '" + sceneObject().name() + "': speed " + shortNumber(speed) +
                               " is above 100; the animation stands still");
        return;
    }
    std::vector<Pending> events;

    // The source state: its time before the step decides exit times.
    float before = time_;
    stepTime(state_, time_, dt, &events);
    if (next_ >= 0) {
        stepTime(next_, nextTime_, dt, &events);
        blendElapsed_ += dt;
        if (blendElapsed_ >= blendDuration_) {
            state_ = next_;
            time_ = nextTime_;
            before = time_;
            next_ = -1;
            blendElapsed_ = blendDuration_ = 0.0f;
        }
    }

    if (next_ < 0) {
        // Any-state transitions first, then the current state's, each in file order; the first
        // whose conditions hold and whose exit time has come wins.
        const AnimatorGraph::Transition* chosen = nullptr;
        for (int pass = 0; pass < 2 && !chosen; ++pass)
            for (auto& tr : bound_->transitions) {
                if (pass == 0 ? tr.from != -1 : tr.from != state_) continue;
                if (tr.from == -1 && tr.to == state_ && !tr.toSelf) continue;
                if (tr.hasExitTime) {
                    const auto& st = bound_->states[state_];
                    bool reached;
                    if (st.loop && tr.exitTime < 1.0f) {
                        // Each pass of a loop offers the exit again.
                        float frac = time_ - std::floor(time_);
                        reached = frac >= tr.exitTime || std::floor(time_) > std::floor(before);
                    } else {
                        reached = time_ >= tr.exitTime;
                    }
                    if (!reached) continue;
                }
                if (!conditionsHold(tr)) continue;
                chosen = &tr;
                break;
            }
        if (chosen) {
            consumeTriggers(*chosen);
            startTransition(chosen->to, chosen->duration, 0.0f);
        }
    }
    fire(events);
}

void Animator::fire(const std::vector<Pending>& events) {
    if (events.empty()) return;
    // Receivers are looked up per event: an earlier event may have added or removed components.
    for (auto& e : events) {
        std::vector<Ref<Component>> receivers;
        for (auto& c : sceneObject().components())
            if (c->typeInfo() && c->typeInfo()->method(e.function)) receivers.emplace_back(c.get());
        if (receivers.empty()) {
            noteOnce("event:" + e.function, "animation event '" + e.function + "' has no receiver");
            continue;
        }
        for (auto& r : receivers)
            if (Component* c = r.get()) c->typeInfo()->invoke(*c, e.function, e.arg);
    }
}

// ---- System -------------------------------------------------------------------------------------

void AnimatorSystem::add(Animator& a) {
    for (auto& r : animators_)
        if (r.get() == &a) return;
    animators_.emplace_back(&a);
}

void AnimatorSystem::remove(Animator& a) {
    animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                    [&](const Ref<Animator>& r) { return !r || r.get() == &a; }),
                     animators_.end());
}

void AnimatorSystem::animate(float dt) {
    // Animators created by an event during this pass start advancing next frame.
    size_t n = animators_.size();
    for (size_t i = 0; i < n && i < animators_.size(); ++i) {
        Animator* a = animators_[i].get();
        if (a && a->isActiveAndEnabled() && !a->sceneObject().destroyPending()) a->advance(dt);
    }
    animators_.erase(
        std::remove_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& r) { return !r; }),
        animators_.end());
}

} // namespace hr
