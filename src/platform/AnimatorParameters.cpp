/*
 * Parameter access first makes sure the animator is bound to its current controller, then resolves
 * a name or id to an index, checks the parameter's type, and only then touches the value slot at
 * that index. Binding gives each graph parameter one slot, in graph order, so a single index
 * serves both lists. Writes that change a slot also raise the flag that makes the next step search
 * for a transition. Lookups that fail are logged once and yield zero or false, or leave the slots
 * untouched.
 */
#include "platform/Animator.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/Scene.h"

namespace hr {

// The component: binding to its graph and the parameters content and code set.

using PT = AnimatorGraph::ParamType;

// The hash wraps modulo 2^32 in unsigned arithmetic and is then cast to int, so valid ids can be
// negative: an id's sign says nothing about whether it exists.
int Animator::stringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    // Reading bytes as unsigned keeps those from 0x80 up from sign-extending and flipping the
    // hash's high bits.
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

// Passing the graph that is already bound changes nothing: playback and parameter values carry on.
// A different graph, or null, discards both.
void Animator::setController(std::shared_ptr<AnimatorGraph> graph) {
    controller = std::move(graph);
    bind();
}

// Const because getters call it too. It works by comparing pointers, so a controller assigned
// directly to the field is picked up by the next call that binds.
bool Animator::bind() const {
    if (bound_ == controller.get()) return bound_ != nullptr;
    // Owning the bound graph keeps its address from being reused while bound_ still points to it,
    // so the comparison above can't mistake a new graph for the old.
    hold_ = controller;
    bound_ = controller.get();
    receiversGraph_ = nullptr; // a new graph may come to the old one's address
    values_.clear();
    state_ = -1;
    next_ = -1;
    time_ = nextTime_ = blendElapsed_ = blendDuration_ = 0.0f;
    searchDue_ = true;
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

// The keys outlive a change of controller, so a name already reported missing in one graph is not
// reported again for the next.
void Animator::noteOnce(const std::string& key, const std::string& line) const {
    if (!noted_.insert(key).second) return;
    log().write("animator", sceneObject().name() + ": " + line);
}

bool Animator::layerOk(int layer, const char* what) const {
    if (layer == 0) return true;
    // The key leaves out the layer number: after a call on layer 1 is logged, the same operation
    // on layer 2 stays silent.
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
    // The key holds only the name, so a setFloat and a getFloat on the same missing parameter give
    // one line, naming whichever came first.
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

// A negative index is refused silently because paramIndex has already logged it. Callers rely on
// this check before indexing values_.
bool Animator::checkType(int index, PT want, const char* what) const {
    if (index < 0) return false;
    const auto& p = bound_->parameters[index];
    // Triggers share the bool slot, so getBool and setBool accept them; the reverse fails, and
    // setTrigger refuses a plain bool.
    bool ok = p.type == want || (want == PT::Bool && p.type == PT::Trigger);
    if (!ok)
        noteOnce("type:" + p.name + ":" + what,
                 std::string(what) + ": parameter '" + p.name + "' has another type");
    return ok;
}

// Asks without logging and ignores the type, so a true result doesn't mean that a getter of a
// given type will succeed.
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
    if (checkType(i, PT::Float, "setFloat")) write(values_[i].f, value);
}
void Animator::setFloat(int id, float value) {
    int i = paramIndex(id, "setFloat");
    if (checkType(i, PT::Float, "setFloat")) write(values_[i].f, value);
}

namespace {
// Testing dampTime first avoids dividing by zero and lets the target win when both times are zero.
// From 0 toward 10 with both at 0.1, one call gives about 6.32 and the next about 8.65. Two half
// steps land where one full step does, apart from rounding, so the result hardly depends on frame
// rate.
float damp(float current, float target, float dampTime, float deltaTime) {
    if (dampTime <= 0.0f) return target;
    if (deltaTime <= 0.0f) return current;
    return current + (target - current) * (1.0f - std::exp(-deltaTime / dampTime));
}
} // namespace

// Each call makes one step from the stored value, so the caller repeats it every frame until the
// value arrives.
void Animator::setFloat(std::string_view name, float target, float dampTime, float deltaTime) {
    int i = paramIndex(name, "setFloat");
    if (checkType(i, PT::Float, "setFloat"))
        write(values_[i].f, damp(values_[i].f, target, dampTime, deltaTime));
}
void Animator::setFloat(int id, float target, float dampTime, float deltaTime) {
    int i = paramIndex(id, "setFloat");
    if (checkType(i, PT::Float, "setFloat"))
        write(values_[i].f, damp(values_[i].f, target, dampTime, deltaTime));
}
void Animator::setBool(std::string_view name, bool value) {
    int i = paramIndex(name, "setBool");
    if (checkType(i, PT::Bool, "setBool")) write(values_[i].b, value);
}
void Animator::setBool(int id, bool value) {
    int i = paramIndex(id, "setBool");
    if (checkType(i, PT::Bool, "setBool")) write(values_[i].b, value);
}
void Animator::setInteger(std::string_view name, int value) {
    int i = paramIndex(name, "setInteger");
    if (checkType(i, PT::Int, "setInteger")) write(values_[i].i, value);
}
void Animator::setInteger(int id, int value) {
    int i = paramIndex(id, "setInteger");
    if (checkType(i, PT::Int, "setInteger")) write(values_[i].i, value);
}
// The trigger stays set until a transition that tests it fires or resetTrigger clears it. Setting
// it twice before then counts once.
void Animator::setTrigger(std::string_view name) {
    int i = paramIndex(name, "setTrigger");
    if (checkType(i, PT::Trigger, "setTrigger")) write(values_[i].b, true);
}
void Animator::setTrigger(int id) {
    int i = paramIndex(id, "setTrigger");
    if (checkType(i, PT::Trigger, "setTrigger")) write(values_[i].b, true);
}
void Animator::resetTrigger(std::string_view name) {
    int i = paramIndex(name, "resetTrigger");
    if (checkType(i, PT::Trigger, "resetTrigger")) write(values_[i].b, false);
}
void Animator::resetTrigger(int id) {
    int i = paramIndex(id, "resetTrigger");
    if (checkType(i, PT::Trigger, "resetTrigger")) write(values_[i].b, false);
}
// A refused read returns 0, which looks the same as a stored 0.
float Animator::getFloat(std::string_view name) const {
    int i = paramIndex(name, "getFloat");
    return checkType(i, PT::Float, "getFloat") ? values_[i].f : 0.0f;
}
float Animator::getFloat(int id) const {
    int i = paramIndex(id, "getFloat");
    return checkType(i, PT::Float, "getFloat") ? values_[i].f : 0.0f;
}
// Reading a trigger this way shows whether it is still waiting and doesn't use it up.
bool Animator::getBool(std::string_view name) const {
    int i = paramIndex(name, "getBool");
    return checkType(i, PT::Bool, "getBool") ? values_[i].b : false;
}
bool Animator::getBool(int id) const {
    int i = paramIndex(id, "getBool");
    return checkType(i, PT::Bool, "getBool") ? values_[i].b : false;
}
// There is no conversion between number types: asking for a float parameter here logs a type
// mismatch and returns 0.
int Animator::getInteger(std::string_view name) const {
    int i = paramIndex(name, "getInteger");
    return checkType(i, PT::Int, "getInteger") ? values_[i].i : 0;
}
int Animator::getInteger(int id) const {
    int i = paramIndex(id, "getInteger");
    return checkType(i, PT::Int, "getInteger") ? values_[i].i : 0;
}

} // namespace hr
