#pragma once
// Signal building blocks for the sound generator: noise, oscillators, filters, envelopes and
// whole-buffer helpers. Everything runs in double precision at the output rate.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hr::soundgen {

constexpr int kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Signal = std::vector<double>;

// SplitMix64: tiny, fast and fully specified, so the same binary writes the same files on every run.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double unit();    // [0, 1)
    double bipolar(); // [-1, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint64_t state_;
};

// Each clip seeds its own generator from its name, so editing one clip never changes another.
std::uint64_t seedFromName(std::string_view name);

std::size_t samplesFor(double seconds);
inline double timeOf(std::size_t index) {
    return static_cast<double>(index) / kSampleRate;
}
double midiToHz(double note);
double dbToGain(double db);
double gainToDb(double gain);

// Phase accumulator in [0, 1); next() returns the phase for this sample and advances.
struct Phasor {
    double phase = 0.0;
    double dt = 0.0;
    double next(double hz);
};

double sineAt(double phase);
double triangleAt(double phase);
// Band-limited (PolyBLEP) shapes: the naive ones alias badly at 22 kHz.
double sawAt(double phase, double dt);
double pulseAt(double phase, double dt, double duty); // zero-mean for any duty

// Trapezoidal state-variable filter: stays stable while its cutoff moves every sample.
class Svf {
public:
    struct Out {
        double low;
        double band;
        double high;
        double bandNorm; // band-pass scaled to 0 dB at the centre
    };
    Svf() { set(1000.0, 0.707); }
    Svf(double cutoffHz, double q) { set(cutoffHz, q); }
    void set(double cutoffHz, double q);
    Out process(double x);

private:
    double k_ = 1.0, a1_ = 0.0, a2_ = 0.0, a3_ = 0.0;
    double ic1_ = 0.0, ic2_ = 0.0;
};

class OnePoleLowPass {
public:
    explicit OnePoleLowPass(double cutoffHz);
    double process(double x);

private:
    double a_;
    double y_ = 0.0;
};

// A smooth random curve in [0, 1]: cosine steps between fresh random points `rateHz` times a second.
class Wander {
public:
    Wander(Rng& rng, double rateHz);
    double at(double seconds);

private:
    Rng& rng_;
    double period_;
    double from_, to_;
    double segmentStart_ = 0.0;
};

struct Adsr {
    double attack;
    double decay; // time constant towards the sustain level
    double sustain;
    double release; // time from gate end to silence
};
// Level of an ADSR envelope `t` seconds after note-on for a note held `gate` seconds.
double adsr(double t, double gate, const Adsr& env);
// A hit: a smooth rise over `attack`, then an exponential decay with time constant `tau`.
double strike(double t, double attack, double tau);

// Adds `src` into `dst` at `offset`; when `wrap` is set the tail continues from the start (loops).
void mixInto(Signal& dst, const Signal& src, std::size_t offset, double gain, bool wrap);
void fadeIn(Signal& s, double seconds);
void fadeOut(Signal& s, double seconds);
double peakOf(const Signal& s);
double rmsOf(const Signal& s);
void scaleToPeak(Signal& s, double peak);
void scaleToRms(Signal& s, double rms);
// Folds the part beyond `loopLength` back over the start with an equal-power crossfade, so an
// uncorrelated noise bed joins seamlessly.
Signal foldLoop(const Signal& s, std::size_t loopLength);
// Rotates a loop so that it starts on the quietest upward zero crossing within `maxSeconds` of its
// start, on either side.
void rotateToZeroCrossing(Signal& s, double maxSeconds);

} // namespace hr::soundgen
