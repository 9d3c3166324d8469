#pragma once
// Game time and the time scale. Time is kept in integer ticks so that sixty frames of 1/60 s
// make exactly one second; components read float seconds.
#include <cmath>
#include <cstdint>

namespace hr {

class Clock {
public:
    static constexpr int64_t kTicksPerSecond = 600000;
    static constexpr int64_t kFixedStepTicks = kTicksPerSecond / 50; // 0.02 s

    static int64_t toTicks(double seconds) { return std::llround(seconds * kTicksPerSecond); }
    static float toSeconds(int64_t ticks) { return static_cast<float>(double(ticks) / kTicksPerSecond); }

    float time() const { return toSeconds(gameTicks_); }
    float unscaledTime() const { return toSeconds(realTicks_); }
    float deltaTime() const { return inPhysics_ ? fixedDeltaTime() : toSeconds(frameTicks_); }
    float unscaledDeltaTime() const { return toSeconds(realFrameTicks_); }
    float fixedDeltaTime() const { return toSeconds(kFixedStepTicks); }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0.0f || std::isnan(s) ? 0.0f : s; }
    uint64_t frameCount() const { return frame_; }
    int64_t gameTicks() const { return gameTicks_; }
    int64_t realTicks() const { return realTicks_; }
    bool inPhysicsTick() const { return inPhysics_; }

    // Frame loop only.
    int64_t beginFrame(int64_t realFrameTicks) {
        ++frame_;
        realFrameTicks_ = realFrameTicks;
        frameTicks_ = std::llround(double(realFrameTicks) * timeScale_);
        realTicks_ += realFrameTicks;
        gameTicks_ += frameTicks_;
        return frameTicks_;
    }
    void setInPhysics(bool v) { inPhysics_ = v; }
    // A replay puts the clock back where it stood when the recorded scene came in.
    void restore(int64_t gameTicks, int64_t realTicks, uint64_t frame, float timeScale) {
        gameTicks_ = gameTicks;
        realTicks_ = realTicks;
        frame_ = frame;
        timeScale_ = timeScale;
        frameTicks_ = realFrameTicks_ = 0;
    }

private:
    int64_t gameTicks_ = 0;
    int64_t realTicks_ = 0;
    int64_t frameTicks_ = 0;
    int64_t realFrameTicks_ = 0;
    float timeScale_ = 1.0f;
    uint64_t frame_ = 0;
    bool inPhysics_ = false;
};

} // namespace hr
