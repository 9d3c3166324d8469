/*
 * Building blocks for synthesising sound: seeded random numbers, oscillators, filters and
 * envelopes that work sample by sample, and operations on whole Signal buffers. A Phasor supplies
 * the phase and step that the waveform functions turn into a sample, which filters and envelopes
 * can then shape. Generators and filters carry state from call to call, so they must be called in
 * sample order, and the same seed with the same order of draws repeats the same numbers. The
 * buffer functions then mix, fade, level or loop the result.
 */
#include "Dsp.h"

#include <algorithm>
#include <cmath>

namespace hr::soundgen {

std::uint64_t Rng::next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::unit() {
    // The top 53 bits give every double in [0, 1) on an even grid.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::bipolar() {
    return 2.0 * unit() - 1.0;
}

std::uint64_t seedFromName(std::string_view name) {
    std::uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
    for (char c : name) {
        // Without the cast, bytes above 127 would sign-extend where char is signed, and the seed
        // would depend on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

std::size_t samplesFor(double seconds) {
    return seconds <= 0.0 ? 0 : static_cast<std::size_t>(std::lround(seconds * kSampleRate));
}

double midiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}
double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}
double gainToDb(double gain) {
    return gain <= 0.0 ? -200.0 : 20.0 * std::log10(gain);
}

// Returns the phase before advancing, so the first sample uses the starting phase. dt is kept in
// cycles per sample, the unit sawAt() and pulseAt() expect.
double Phasor::next(double hz) {
    dt = hz / kSampleRate;
    const double p = phase;
    phase += dt;
    phase -= std::floor(phase);
    return p;
}

namespace {

// Smooths the step of a naive waveform at phase 0 over one sample on each side.
double polyBlep(double t, double dt) {
    // A stopped oscillator has no step to smooth, and dt is a divisor below. The correction runs
    // from 1 just before the wrap to -1 just after, so sawAt() gives 0 at phase 0, midway through
    // its jump.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double raisedCosine(double u) {
    return 0.5 - 0.5 * std::cos(kPi * u);
}

} // namespace

double sineAt(double phase) {
    return std::sin(kTwoPi * phase);
}
double triangleAt(double phase) {
    return 1.0 - 4.0 * std::fabs(phase - 0.5);
}
double sawAt(double phase, double dt) {
    return 2.0 * phase - 1.0 - polyBlep(phase, dt);
}

double pulseAt(double phase, double dt, double duty) {
    double v = phase < duty ? 1.0 : -1.0;
    v += polyBlep(phase, dt);
    // Shifts the phase so the falling edge at duty lands on 0, where polyBlep() expects a step.
    double falling = phase + 1.0 - duty;
    falling -= std::floor(falling);
    v -= polyBlep(falling, dt);
    // Removes the pulse's mean: a duty of 0.25 averages -0.5, so the output swings between 1.5 and
    // -0.5.
    return v - (2.0 * duty - 1.0);
}

void Svf::set(double cutoffHz, double q) {
    // tan() grows without bound at half the sample rate, so the cutoff stops short of it. The
    // filter memory is untouched, which lets the cutoff be swept mid-sound.
    const double fc = std::clamp(cutoffHz, 10.0, 0.45 * kSampleRate);
    const double g = std::tan(kPi * fc / kSampleRate);
    k_ = 1.0 / std::max(q, 0.05);
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

Svf::Out Svf::process(double x) {
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    // Low-pass, band-pass, high-pass, then the band-pass scaled to unit gain at its centre.
    return {v2, v1, x - k_ * v1 - v2, k_ * v1};
}

OnePoleLowPass::OnePoleLowPass(double cutoffHz) : a_(1.0 - std::exp(-kTwoPi * cutoffHz / kSampleRate)) {}

double OnePoleLowPass::process(double x) {
    y_ += a_ * (x - y_);
    return y_;
}

Wander::Wander(Rng& rng, double rateHz) : rng_(rng), period_(1.0 / rateHz) {
    from_ = rng_.unit();
    to_ = rng_.unit();
}

double Wander::at(double seconds) {
    // Time must not run backwards, since finished segments are forgotten. Each period passed draws
    // one number even when several are skipped, so the curve does not depend on the call spacing.
    while (seconds >= segmentStart_ + period_) {
        segmentStart_ += period_;
        from_ = to_;
        to_ = rng_.unit();
    }
    return from_ + (to_ - from_) * raisedCosine((seconds - segmentStart_) / period_);
}

double adsr(double t, double gate, const Adsr& env) {
    if (t < 0.0) return 0.0;
    auto held = [&env](double u) {
        if (u < env.attack) return raisedCosine(u / env.attack);
        return env.sustain + (1.0 - env.sustain) * std::exp(-(u - env.attack) / env.decay);
    };
    if (t < gate) return held(t);
    if (env.release <= 0.0) return 0.0;
    const double x = (t - gate) / env.release;
    if (x >= 1.0) return 0.0;
    // Release starts from the level reached at the gate, even mid-attack: a gate halfway through
    // the attack leaves 0.5, and halfway through the release that is 0.5 * 0.25 = 0.125.
    return held(gate) * (1.0 - x) * (1.0 - x);
}

double strike(double t, double attack, double tau) {
    if (t < 0.0) return 0.0;
    if (t < attack) return raisedCosine(t / attack);
    return std::exp(-(t - attack) / tau);
}

void mixInto(Signal& dst, const Signal& src, std::size_t offset, double gain, bool wrap) {
    const std::size_t n = dst.size();
    if (n == 0) return;
    for (std::size_t i = 0; i < src.size(); ++i) {
        std::size_t at = offset + i;
        if (at >= n) {
            if (!wrap) break;
            // With 100 samples in dst and an offset of 90, source sample 10 lands on index 0;
            // without wrap it is dropped.
            at %= n;
        }
        dst[at] += gain * src[i];
    }
}

void fadeIn(Signal& s, double seconds) {
    const std::size_t n = std::min(samplesFor(seconds), s.size());
    for (std::size_t i = 0; i < n; ++i)
        s[i] *= raisedCosine(static_cast<double>(i) / n);
}

void fadeOut(Signal& s, double seconds) {
    const std::size_t n = std::min(samplesFor(seconds), s.size());
    for (std::size_t i = 0; i < n; ++i)
        s[s.size() - 1 - i] *= raisedCosine(static_cast<double>(i) / n);
}

double peakOf(const Signal& s) {
    double p = 0.0;
    for (double v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

double rmsOf(const Signal& s) {
    if (s.empty()) return 0.0;
    double sum = 0.0;
    for (double v : s)
        sum += v * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

void scaleToPeak(Signal& s, double peak) {
    const double p = peakOf(s);
    // Silence has no level to scale and would divide by zero.
    if (p <= 0.0) return;
    for (double& v : s)
        v *= peak / p;
}

void scaleToRms(Signal& s, double rms) {
    const double r = rmsOf(s);
    if (r <= 0.0) return;
    for (double& v : s)
        v *= rms / r;
}

Signal foldLoop(const Signal& s, std::size_t loopLength) {
    Signal out(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(loopLength, s.size())));
    // Only the tail beyond the loop is folded back, and no more than one loop length of it; a
    // signal without a tail is returned unchanged.
    const std::size_t overlap = std::min(s.size() - out.size(), out.size());
    for (std::size_t i = 0; i < overlap; ++i) {
        const double theta = 0.5 * kPi * static_cast<double>(i) / static_cast<double>(overlap);
        // The first output sample is s[loopLength], the natural successor of the loop's last
        // sample, so the join is continuous. Squared sine and cosine sum to 1, which holds the
        // power of unrelated material steady.
        out[i] = s[i] * std::sin(theta) + s[loopLength + i] * std::cos(theta);
    }
    return out;
}

void rotateToZeroCrossing(Signal& s, double maxSeconds) {
    const std::size_t n = s.size();
    const std::size_t reach = std::min(samplesFor(maxSeconds), n / 2);
    std::size_t best = 0;
    double bestCost = -1.0;
    // Look a little either side of the start, so the loop may also begin just before its first beat.
    auto consider = [&](std::size_t at) {
        const double before = s[(at + n - 1) % n];
        // Only upward crossings count, and the one with the smallest values on both sides wins. If
        // none lies within reach, the signal keeps its start.
        if (before < 0.0 && s[at] >= 0.0) {
            const double cost = std::fabs(before) + std::fabs(s[at]);
            if (bestCost < 0.0 || cost < bestCost) {
                best = at;
                bestCost = cost;
            }
        }
    };
    for (std::size_t i = 0; i < reach; ++i) {
        consider(i);
        consider(n - 1 - i);
    }
    if (best != 0) std::rotate(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(best), s.end());
}

} // namespace hr::soundgen
