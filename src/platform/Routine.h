#pragma once
// Timed routines on C++20 coroutines: `co_await seconds(1.5f)` waits game time,
// `co_await nextFrame()` waits one frame whatever the time scale.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace hr {

class Component;
class Clock;
class RoutineScheduler;

struct RoutineWait {
    enum Kind { None, NextFrame, GameTime, RealTime } kind = None;
    int64_t due = 0; // frame number for NextFrame, clock ticks otherwise
};

class Routine {
public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        RoutineWait wait;
        std::exception_ptr error;

        promise_type() { ++liveFrames_; }
        ~promise_type() { --liveFrames_; }
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle release() { return std::exchange(handle_, {}); }

    // Coroutine frames alive in the process (leak checks); routines run on the main thread only.
    static int64_t liveFrames() { return liveFrames_; }

private:
    Handle handle_;
    static inline int64_t liveFrames_ = 0;
};

// Awaitables. Kept trivial on purpose: g++ 12 mishandles complex temporaries in co_await.
struct WaitSeconds {
    float seconds;
    bool realTime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
inline WaitSeconds seconds(float s) {
    return {s, false};
}
inline WaitSeconds realSeconds(float s) {
    return {s, true};
}
inline WaitNextFrame nextFrame() {
    return {};
}

// Owns the frames of every running routine of a scene and resumes them on the frame loop.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const Clock& clock) : clock_(clock) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;

    void start(Component* owner, Routine routine);
    void stopAll(const Component* owner);
    // Resumes every routine whose wait is over; routines started meanwhile wait for the next pass.
    void beginFrame(uint64_t frame) { frame_ = frame; }
    void resumeDue();
    size_t size() const;
    const Clock& clock() const { return clock_; }
    uint64_t frame() const { return frame_; }

private:
    struct Entry {
        Routine::Handle handle;
        Component* owner;
        bool cancelled = false;
        bool running = false;
    };
    void runStep(size_t index);
    void sweep();

    const Clock& clock_;
    std::vector<Entry> entries_;
    uint64_t frame_ = 0;
};

} // namespace hr
