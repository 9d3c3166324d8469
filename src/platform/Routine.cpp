/*
 * Runs coroutines step by step on the frame loop. Awaiting a wait object writes its kind and due
 * point into the coroutine's promise; resumeDue() compares them with the clock or the frame number
 * and resumes what is due through runStep(). A finished or cancelled frame is destroyed at once,
 * but its entry stays behind, empty, until sweep() ends the pass, so indices hold while bodies
 * run.
 */
#include "platform/Routine.h"

#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/TextEscape.h"

namespace hr {

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    const Clock& c = p.scheduler->clock();
    p.wait.kind = realTime ? RoutineWait::RealTime : RoutineWait::GameTime;
    p.wait.due = (realTime ? c.realTicks() : c.gameTicks()) + Clock::toTicks(seconds);
}

void WaitNextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait.kind = RoutineWait::NextFrame;
    // Awaited in frame 10, this is due at 11, so another resumeDue() within frame 10 leaves it
    // waiting.
    p.wait.due = static_cast<int64_t>(p.scheduler->frame()) + 1;
}

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_)
        if (e.handle) e.handle.destroy();
}

void RoutineScheduler::start(Component* owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return;
    // Must be set before the first step, because await_suspend() reaches the clock and the frame
    // number through it.
    h.promise().scheduler = this;
    entries_.push_back({h, owner});
    runStep(entries_.size() - 1);
}

void RoutineScheduler::runStep(size_t index) {
    Routine::Handle h = entries_[index].handle;
    entries_[index].running = true;
    h.promise().wait = {};
    h.resume();
    // The vector may have grown while the body ran; index stays valid, references do not.
    Entry& e = entries_[index];
    e.running = false;
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "routine stopped by an error: %s\n", oneLine(ex.what()).c_str());
        } catch (...) {
            std::fprintf(stderr, "routine stopped by an unknown error\n");
        }
        // An error ends a routine the way a cancellation does: the frame is destroyed below and
        // the other routines go on.
        e.cancelled = true;
    }
    if (h.done() || e.cancelled) {
        h.destroy();
        e.handle = {};
    }
}

void RoutineScheduler::stopAll(const Component* owner) {
    for (auto& e : entries_) {
        if (e.owner != owner || !e.handle) continue;
        e.cancelled = true;
        // A routine that stops itself is destroyed when it next suspends.
        if (!e.running) {
            e.handle.destroy();
            e.handle = {};
        }
    }
}

void RoutineScheduler::resumeDue() {
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        // Neither `e` nor `w` may be used after runStep(): the body can start routines, and the
        // growing vector would leave both dangling.
        Entry& e = entries_[i];
        if (!e.handle || e.cancelled || e.running) continue;
        const RoutineWait& w = e.handle.promise().wait;
        bool due = false;
        switch (w.kind) {
        case RoutineWait::None:
            due = true;
            break;
        case RoutineWait::NextFrame:
            due = static_cast<int64_t>(frame_) >= w.due;
            break;
        case RoutineWait::GameTime:
            due = clock_.gameTicks() >= w.due;
            break;
        case RoutineWait::RealTime:
            due = clock_.realTicks() >= w.due;
            break;
        }
        if (due) runStep(i);
    }
    sweep();
}

void RoutineScheduler::sweep() {
    // Later entries move down, so this must not run while a runStep() further up the stack still
    // holds an index.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle; }),
                   entries_.end());
}

size_t RoutineScheduler::size() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle; }));
}

} // namespace hr
