#include "platform/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/AnimatorLimits.h"
#include "platform/LoadError.h"
#include "platform/Scene.h"
#include "platform/TextEscape.h"

namespace hr {

// States, transitions and events as time runs, and the system that runs every animator.

using PT = AnimatorGraph::ParamType;

void Animator::startTransition(int to, float seconds, float targetTime) {
    searchDue_ = true;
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

// Moves normalized time `t` of state `s` on by dt and collects the events it passes. Kept small
// so that it inlines: most steps pass no event, and many states have none.
inline void Animator::stepTime(int s, float& t, float dt, std::vector<Pending>* events) const {
    const auto& st = bound_->states[s];
    float mul = st.speedParameter >= 0 ? values_[st.speedParameter].f : 1.0f;
    float rate = st.speed * mul * speed / st.length;
    if (!(std::isfinite(rate) && rate > 0.0f)) return;
    float before = t;
    float after = before + rate * dt;
    if (after <= before) return;
    if (!st.loop) {
        if (before >= 1.0f) return;
        if (after >= 1.0f) after = 1.0f;
    }
    if (events && !st.events.empty()) collectEvents(st, before, after, *events);
    t = after;
}

// An event at time e fires when e + pass lies in [before, after): once per pass of a loop, and an
// event at 1 of a non-looping state fires as it reaches its end (`after` is then exactly 1).
void Animator::collectEvents(const AnimatorGraph::State& st, float before, float after,
                             std::vector<Pending>& events) const {
    if (!st.loop) {
        bool end = after >= 1.0f;
        for (auto& e : st.events)
            if (e.time >= before && (e.time < after || (end && e.time <= 1.0f))) events.push_back(&e);
        return;
    }
    // A frame longer than many passes (a tiny state, a huge step) fires each event a bounded
    // number of times rather than stalling the frame. The passes are counted in an int: a
    // float stops counting at 2^24, where adding one no longer changes it.
    const float firstPass = std::floor(before);
    // Most steps stay within one pass (after lies above before, so below firstPass + 1 its floor
    // is firstPass; where that sum is not exact no float lies between the two and the general
    // count below answers).
    int passes = 0;
    if (!(after < firstPass + 1.0f)) {
        const float span = std::floor(after) - firstPass;
        passes = span < static_cast<float>(kMaxPassesPerStep) ? static_cast<int>(span) : kMaxPassesPerStep;
    }
    for (int i = 0; i <= passes; ++i)
        for (auto& e : st.events) {
            float at = firstPass + static_cast<float>(i) + e.time;
            if (at >= before && at < after) events.push_back(&e);
        }
}

bool Animator::conditionsHold(const AnimatorGraph::Transition& tr) const {
    for (auto& c : tr.conditions) {
        const Value& v = values_[c.parameter];
        bool ok = false;
        switch (c.op) {
        case AnimatorGraph::Op::True:
            ok = v.b;
            break;
        case AnimatorGraph::Op::False:
            ok = !v.b;
            break;
        case AnimatorGraph::Op::Greater:
            ok = (c.type == PT::Int ? static_cast<float>(v.i) : v.f) > c.value;
            break;
        case AnimatorGraph::Op::Less:
            ok = (c.type == PT::Int ? static_cast<float>(v.i) : v.f) < c.value;
            break;
        case AnimatorGraph::Op::Equals:
            ok = v.i == c.intValue;
            break;
        case AnimatorGraph::Op::NotEquals:
            ok = v.i != c.intValue;
            break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::consumeTriggers(const AnimatorGraph::Transition& tr) {
    for (auto& c : tr.conditions)
        if (c.type == PT::Trigger) values_[c.parameter].b = false;
}

void Animator::advance(float dt) {
    if (dt <= 0.0f || !ready()) return;
    if (!(speed <= kMaxSpeed)) { // NaN too
        standStill();
        return;
    }
    // Events are collected in the animator's own list, kept between frames; it is handed over
    // before they fire, so a handler that advances this animator again finds it empty.
    pending_.clear();

    // The source state: its time before the step decides exit times.
    float before = time_;
    stepTime(state_, time_, dt, &pending_);
    // Most steps of a running horse blend nothing and have no transition to look for: the rest
    // is out of line.
    if (next_ >= 0 || searchDue_ || bound_->timedExit[state_]) settle(dt, before);
    if (!pending_.empty()) firePending();
}

void Animator::standStill() {
    if (noted_.insert("speed").second)
        reportContentError("Animator on '" + sceneObject().name() + "': speed " + shortNumber(speed) +
                           " is above 100; the animation stands still");
}

void Animator::settle(float dt, float before) {
    if (next_ >= 0) {
        stepTime(next_, nextTime_, dt, &pending_);
        blendElapsed_ += dt;
        if (blendElapsed_ >= blendDuration_) {
            state_ = next_;
            time_ = nextTime_;
            before = time_;
            next_ = -1;
            blendElapsed_ = blendDuration_ = 0.0f;
        }
    }

    if (next_ < 0 && (searchDue_ || bound_->timedExit[state_])) {
        // Any-state transitions first, then the current state's, each in file order; the first
        // whose conditions hold and whose exit time has come wins.
        const AnimatorGraph::Transition* chosen = nullptr;
        for (int pass = 0; pass < 2 && !chosen; ++pass)
            for (int index : pass == 0 ? bound_->fromAny : bound_->fromState[state_]) {
                const AnimatorGraph::Transition& tr = bound_->transitions[index];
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
        // Until a parameter or the state changes, another search would find what this one found.
        searchDue_ = false;
        if (chosen) {
            consumeTriggers(*chosen);
            startTransition(chosen->to, chosen->duration, 0.0f);
        }
    }
}

void Animator::firePending() {
    std::vector<Pending> events;
    events.swap(pending_);
    fire(events);
    events.clear();
    pending_.swap(events);
}

void Animator::fire(const std::vector<Pending>& events) {
    // A handler may set another controller: the graph these events point into lives till the end.
    std::shared_ptr<const AnimatorGraph> keep = hold_;
    const AnimatorGraph& graph = *keep;
    for (Pending e : events) {
        // An earlier event may have added or removed components: then the slots are bound again.
        if (receiversGraph_ != &graph || receiversVersion_ != sceneObject().componentsVersion())
            bindReceivers(graph);
        uint32_t from = slotStart_[e->slot];
        uint32_t to = slotStart_[e->slot + 1];
        if (from == to) {
            noteOnce("event:" + e->function, "animation event '" + e->function + "' has no receiver");
            continue;
        }
        // Bounds read afresh: a handler advancing this animator again may have bound anew.
        for (uint32_t k = from; k < to && k < receivers_.size(); ++k) {
            Receiver r = receivers_[k];
            r.method->invoke(*r.target, e->arg);
        }
    }
}

void Animator::bindReceivers(const AnimatorGraph& graph) {
    receivers_.clear();
    slotStart_.clear();
    const auto& components = sceneObject().components();
    for (const std::string& name : graph.eventFunctions) {
        slotStart_.push_back(static_cast<uint32_t>(receivers_.size()));
        for (auto& c : components)
            if (const TypeInfo* t = c->typeInfo())
                if (const MethodInfo* m = t->method(name)) receivers_.push_back({c.get(), m});
    }
    slotStart_.push_back(static_cast<uint32_t>(receivers_.size()));
    receiversGraph_ = &graph;
    receiversVersion_ = sceneObject().componentsVersion();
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
    bool gone = false;
    for (size_t i = 0; i < n && i < animators_.size(); ++i) {
        Animator* a = animators_[i].get();
        if (!a)
            gone = true;
        else if (a->isActiveAndEnabled() && !a->sceneObject().destroyPending())
            a->advance(dt);
    }
    // One that goes after its turn in this pass is met, and swept, in the next.
    if (gone)
        animators_.erase(
            std::remove_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& r) { return !r; }),
            animators_.end());
}

} // namespace hr
