#pragma once
// Animation state machines: a graph asset loaded from content (parameters, states, transitions,
// clip events), the Animator component that runs one graph per animated model, and the per-scene
// system that advances every enabled animator at frame step 5.
//
// There is one layer (layer 0). Calls that name another layer are logged once and ignored.
//
// Graph file (content/animators/<Name>.json, named in scene data as {"animator": "animators/<Name>"}):
//   {"parameters": [{"name": "Forward", "type": "float" | "bool" | "int" | "trigger", "default": 0}],
//    "defaultState": "Idle",                       (optional: the first state otherwise)
//    "states": [{"name": "Gallop", "tag": "Gallop", "length": 0.6 (seconds), "loop": true,
//                "speed": 1, "speedParameter": "SprintSpeed" (a float multiplying speed),
//                "events": [{"time": 0.25 (normalized), "function": "HorseFootSteps", "arg": 1}]}],
//    "transitions": [{"from": "Idle" | "any", "to": "Gallop",
//                     "conditions": [{"param": "Forward", "op": "greater", "value": 0.1}],
//                     "duration": 0.25 (seconds of blending), "exitTime": 0.9 (optional),
//                     "toSelf": false (an any-state transition may restart the current state)}]}
// Condition ops: "true" (bool or trigger; the default), "false" (bool), "greater"/"less" (float or
// int), "equals"/"notEquals" (int). A transition needs conditions or an exit time. Triggers are
// used up by the transition that fires on them. Each frame, once any blend has finished, the first
// any-state transition that holds wins, else the first of the current state's, in file order.
// An event fires each time the state's normalized time passes its time (once per pass of a loop)
// and calls the operation of that name on every component of the animator's object that has one.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/SceneSystem.h"

namespace hr {

class Resources;

class AnimatorGraph : public Asset {
public:
    static constexpr const char* kKey = "animator";

    enum class ParamType { Float, Bool, Int, Trigger };
    enum class Op { True, False, Greater, Less, Equals, NotEquals };

    struct Parameter {
        std::string name;
        int id = 0; // Animator::stringToHash(name)
        ParamType type = ParamType::Float;
        float defaultFloat = 0.0f;
        int defaultInt = 0;
        bool defaultBool = false;
    };
    struct Event {
        float time = 0.0f; // normalized, 0..1 of one pass through the state
        std::string function;
        ArgValue arg;
        int slot = 0; // index of `function` in eventFunctions
    };
    struct State {
        std::string name;
        int nameHash = 0;
        std::string tag;
        float length = 1.0f; // seconds of one pass at speed 1
        bool loop = false;
        float speed = 1.0f;
        int speedParameter = -1;   // index of a float parameter multiplying `speed`, or -1
        std::vector<Event> events; // sorted by time
    };
    struct Condition {
        int parameter = -1; // index into parameters
        Op op = Op::True;
        float value = 0.0f;
        // Derived when the graph is read, so that a step tests plain values: the parameter's type
        // and `value` rounded for the int comparisons.
        ParamType type = ParamType::Float;
        int intValue = 0;
    };
    struct Transition {
        int from = -1; // state index; -1 = from any state
        int to = 0;
        std::vector<Condition> conditions;
        float duration = 0.0f; // seconds of blending
        bool hasExitTime = false;
        float exitTime = 0.0f; // normalized time of the source state at which it may leave
        bool toSelf = false;   // an any-state transition may restart the state it is already in
    };

    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int defaultState = 0;
    // The distinct operation names the events call, in first-use order: an animator binds each
    // to its receivers once, not per event.
    std::vector<std::string> eventFunctions;
    // Transitions by where they start, in file order: indices into `transitions`, those from any
    // state and those of each state, so that a step looks only at the ones that may leave it.
    std::vector<int> fromAny;
    std::vector<std::vector<int>> fromState;
    // Per state: whether any transition that may leave it waits for an exit time. Only then does
    // the outcome of a step's search depend on time rather than on the state and the parameters.
    std::vector<char> timedExit;

    // "animators/Horse" -> content/animators/Horse.json; cached per resource path.
    static std::shared_ptr<AnimatorGraph> load(Resources& resources, const std::string& path);
    // Parses one graph. Throws LoadError naming `file` and the JSON path of the first mistake.
    static std::shared_ptr<AnimatorGraph> parse(const nlohmann::json& j, const std::string& file,
                                                Resources* resources = nullptr);

    int findState(std::string_view name) const;
    int findStateByHash(int hash) const;
    int findParameter(int id) const;
};

// What a renderer needs to pose a model: the playing state, how far into it, the state being
// blended in, and the float parameters (speed blends and the like).
struct AnimatorPose {
    std::string state;
    float normalizedTime = 0.0f;
    std::string nextState; // empty when no transition is running
    float nextNormalizedTime = 0.0f;
    float blend = 0.0f; // 0 = all `state`, 1 = all `nextState`
    std::vector<std::pair<std::string, float>> floats;
};

class Animator : public Component {
public:
    std::shared_ptr<AnimatorGraph> controller; // tunable: {"animator": "animators/Horse"}
    float speed = 1.0f;                        // tunable: multiplies every state's speed

    Animator() = default;
    ~Animator() override = default;

    void onCreate() override;
    void onDestroy() override;

    // Stable 32-bit FNV-1a of the name; ids are what the game caches instead of strings.
    static int stringToHash(std::string_view name);

    void setController(std::shared_ptr<AnimatorGraph> graph);

    bool hasParameter(std::string_view name) const;
    bool hasParameter(int id) const;

    void setFloat(std::string_view name, float value);
    void setFloat(int id, float value);
    // Damped write: the value moves toward `target` by exponential smoothing,
    //   v += (target - v) * (1 - exp(-deltaTime / dampTime)),
    // so after dampTime seconds it has covered ~63% of the way, after 3x dampTime ~95%.
    // dampTime <= 0 writes the target at once; deltaTime <= 0 leaves the value as it is.
    void setFloat(std::string_view name, float target, float dampTime, float deltaTime);
    void setFloat(int id, float target, float dampTime, float deltaTime);
    void setBool(std::string_view name, bool value);
    void setBool(int id, bool value);
    void setInteger(std::string_view name, int value);
    void setInteger(int id, int value);
    void setTrigger(std::string_view name);
    void setTrigger(int id);
    void resetTrigger(std::string_view name);
    void resetTrigger(int id);
    float getFloat(std::string_view name) const;
    float getFloat(int id) const;
    bool getBool(std::string_view name) const;
    bool getBool(int id) const;
    int getInteger(std::string_view name) const;
    int getInteger(int id) const;

    // Blends from the current state into `stateName` over normalizedTransitionDuration x the
    // current state's length (seconds). The target starts from its beginning. Interrupts any
    // running transition. An unknown state is logged once and ignored.
    void crossFade(std::string_view stateName, float normalizedTransitionDuration, int layer = 0);
    void crossFadeInFixedTime(std::string_view stateName, float seconds, int layer = 0);
    // Jumps straight into the state at the given normalized time.
    void play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);

    // The state that plays; during a transition that is still the source state.
    std::string currentStateName(int layer = 0) const;
    std::string currentStateTag(int layer = 0) const;
    bool isCurrentStateTag(std::string_view tag, int layer = 0) const;
    bool isCurrentState(std::string_view name, int layer = 0) const;
    // Loops count up (1.5 = halfway through the second pass); a non-looping state stops at 1.
    float normalizedTime(int layer = 0) const;
    bool isInTransition(int layer = 0) const;
    std::string nextStateName(int layer = 0) const;

    AnimatorPose pose() const;

    // Frame step 5 (through AnimatorSystem): advance by dt seconds of game time.
    void advance(float dt);

    static void reflect(TypeBuilder<Animator>& t);

private:
    struct Value {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    using Pending = const AnimatorGraph::Event*; // into the graph held while they fire
    // An operation of a component on this object that an event slot calls.
    struct Receiver {
        Component* target = nullptr;
        const MethodInfo* method = nullptr;
    };

    bool bind() const; // (re)initialises for the current controller; false when there is none
    int paramIndex(std::string_view name, const char* what) const;
    int paramIndex(int id, const char* what) const;
    bool checkType(int index, AnimatorGraph::ParamType want, const char* what) const;
    // Writes a parameter slot; a value that compares different asks for a transition search.
    template <class T> void write(T& slot, T value) {
        if (!(slot == value)) searchDue_ = true;
        slot = value;
    }
    bool ready() const { return bound_ == controller.get() ? bound_ != nullptr : bind(); }
    void noteOnce(const std::string& key, const std::string& line) const;
    bool layerOk(int layer, const char* what) const;
    void stepTime(int state, float& t, float dt, std::vector<Pending>* events) const;
    void collectEvents(const AnimatorGraph::State& st, float before, float after,
                       std::vector<Pending>& events) const;
    bool conditionsHold(const AnimatorGraph::Transition& tr) const;
    void startTransition(int to, float seconds, float targetTime);
    void consumeTriggers(const AnimatorGraph::Transition& tr);
    void fire(const std::vector<Pending>& events);
    // The rare parts of a step, kept out of advance so that its common path stays short: the
    // error of a speed out of range, a blend and the transition search, firing collected events.
    [[gnu::noinline]] void standStill();
    [[gnu::noinline]] void settle(float dt, float before);
    [[gnu::noinline]] void firePending();
    void bindReceivers(const AnimatorGraph& graph);

    // Runtime state; mutable so that reads can bind lazily to a controller set by scene data.
    mutable const AnimatorGraph* bound_ = nullptr;
    mutable std::shared_ptr<AnimatorGraph> hold_;
    mutable std::vector<Value> values_;
    mutable int state_ = -1;
    mutable float time_ = 0.0f; // normalized time of state_
    mutable int next_ = -1;     // destination of a running transition
    mutable float nextTime_ = 0.0f;
    mutable float blendElapsed_ = 0.0f;
    mutable float blendDuration_ = 0.0f;
    // A step searches the transitions only when something they read may have changed since the
    // last search found none: a parameter, the state, the graph (or always, with exit times).
    // Every change of state starts in startTransition or bind, and no search runs during a blend,
    // so the flag they raise lasts until the blend has ended.
    mutable bool searchDue_ = true;
    mutable std::set<std::string, std::less<>> noted_;

    // Receivers of every event slot of `receiversGraph_`, slot i in [slotStart_[i], slotStart_[i+1]),
    // bound while the object's component list was at `receiversVersion_`.
    std::vector<Receiver> receivers_;
    std::vector<uint32_t> slotStart_;
    mutable const AnimatorGraph* receiversGraph_ = nullptr;
    uint64_t receiversVersion_ = 0;
    std::vector<Pending> pending_; // reused by advance: no allocation per frame
};

// Advances the scene's animators in the order they were created, then fires their clip events.
class AnimatorSystem : public SceneSystem {
public:
    // Every scene system is built from its scene; this one needs nothing of it.
    explicit AnimatorSystem(Scene&) {}
    void add(Animator& a);
    void remove(Animator& a);
    void animate(float dt) override;
    size_t size() const { return animators_.size(); }

private:
    std::vector<Ref<Animator>> animators_;
};

} // namespace hr
