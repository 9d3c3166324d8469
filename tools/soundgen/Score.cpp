/*
 * Turns text step patterns into timed notes and mixes synthesized sounds into one song buffer. A
 * pattern is parsed into events counted in steps, its length is checked against the song, and then
 * a voice or hit callback renders each event as a separate Signal that is mixed in at its step.
 * The instruments share one shape: size a buffer, run an oscillator or noise source through an
 * envelope sample by sample, and fade the end. Oscillator and filter state is local to each call,
 * so notes do not affect one another, but drums that take an Rng advance the caller's generator.
 */
#include "Score.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace hr::soundgen {

namespace {

// Accepts a letter A to G, an optional '#' or 'b' and one octave digit 0 to 8; anything else gives
// nullopt. Octaves change at C, so C4 is 12 * (4 + 1) + 0 = 60 and Bb5 is 12 * 6 + 11 - 1 = 82.
std::optional<double> noteNumber(std::string_view token) {
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (token.size() < 2 || token[0] < 'A' || token[0] > 'G') return std::nullopt;
    int semitone = kSemitone[token[0] - 'A'];
    std::size_t at = 1;
    if (token[at] == '#' || token[at] == 'b') {
        semitone += token[at] == '#' ? 1 : -1;
        ++at;
    }
    // The size test comes first, so a token that stops after its accidental, such as "F#", is
    // rejected before token[at] could read past its end.
    if (at + 1 != token.size() || token[at] < '0' || token[at] > '8') return std::nullopt;
    return 12.0 * (token[at] - '0' + 1) + semitone;
}

[[noreturn]] void badToken(std::string_view pattern, std::string_view token, int step, const char* why) {
    throw std::invalid_argument("pattern \"" + std::string(pattern.substr(0, 40)) + "...\": token '" +
                                std::string(token) + "' at step " + std::to_string(step) + ": " + why);
}

// Ends every drum and instrument cleanly, whatever its envelope left in the last samples.
Signal& endClean(Signal& s) {
    fadeOut(s, 0.006);
    return s;
}

// Returns a factor for the pitch, not an offset in hertz. The sine starts from zero at the delay
// and its depth ramps up over 0.15 s, so the pitch does not jump when the wobble begins. A depth
// of 0.006 swings a 440 Hz note by up to about 2.6 Hz each way.
double vibrato(double t, double delay, double rateHz, double depth) {
    if (t < delay) return 1.0;
    const double ramp = std::min(1.0, (t - delay) / 0.15);
    return 1.0 + depth * ramp * std::sin(kTwoPi * rateHz * (t - delay));
}

} // namespace

// "C4 - . | E4" gives C4 at step 0 with length 2, E4 at step 3 with length 1, and 4 steps in
// total.
Pattern parseNotes(std::string_view pattern) {
    std::vector<NoteEvent> events;
    bool sounding = false;
    int step = 0;
    std::size_t at = 0;
    while (at < pattern.size()) {
        if (pattern[at] == ' ' || pattern[at] == '\n') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < pattern.size() && pattern[end] != ' ' && pattern[end] != '\n')
            ++end;
        const std::string_view token = pattern.substr(at, end - at);
        at = end;
        // A bar line neither counts as a step nor clears `sounding`, so a note can be held across
        // it: "C4 | -" is one note of two steps.
        if (token == "|") continue;
        if (token == "-") {
            // A hold after a rest is an error too. The test also protects events.back(), because
            // `sounding` is true only once a note has been pushed.
            if (!sounding) badToken(pattern, token, step, "hold without a note to hold");
            events.back().length += 1.0;
        } else if (token == ".") {
            sounding = false;
        } else if (auto midi = noteNumber(token)) {
            events.push_back({static_cast<double>(step), 1.0, *midi, 1.0});
            sounding = true;
        } else {
            badToken(pattern, token, step, "expected a note like C4, F#3 or Bb5, '-', '.' or '|'");
        }
        ++step;
    }
    return {events, step};
}

// Needs no separators, unlike parseNotes(). "X.o|x" gives velocities 1.0, 0.45 and 0.75 at steps
// 0, 2 and 3, with 4 steps in total.
Pattern parseHits(std::string_view pattern) {
    std::vector<NoteEvent> events;
    int step = 0;
    for (char c : pattern) {
        if (c == ' ' || c == '|' || c == '\n') continue;
        if (c == 'X' || c == 'x' || c == 'o') {
            events.push_back(
                {static_cast<double>(step), 1.0, 0.0, c == 'X' ? 1.0 : (c == 'x' ? 0.75 : 0.45)});
        } else if (c != '.') {
            badToken(pattern, std::string_view(&c, 1), step, "expected 'X', 'x', 'o', '.' or '|'");
        }
        ++step;
    }
    return {events, step};
}

// A loop ignores tailSeconds. With 64 steps of 0.125 s and a 2 s tail, a one-shot song lasts 10 s
// and a loop 8 s.
Song::Song(double stepSeconds, double steps, bool loop, double tailSeconds)
    : stepSeconds_(stepSeconds), steps_(steps), loop_(loop),
      out_(samplesFor(stepSeconds * steps + (loop ? 0.0 : tailSeconds)), 0.0) {}

// The position is computed from the song start each time, so rounding to whole samples does not
// build up from note to note.
void Song::place(double step, const Signal& sound, double gain) {
    mixInto(out_, sound, samplesFor(step * stepSeconds_), gain, loop_);
}

void Song::checkLength(std::string_view pattern, int steps) const {
    if (steps != static_cast<int>(std::lround(steps_)))
        throw std::invalid_argument("pattern \"" + std::string(pattern.substr(0, 40)) +
                                    "...\": " + std::to_string(steps) + " steps, the song has " +
                                    std::to_string(std::lround(steps_)));
}

// The length check comes before any mixing, so a rejected pattern leaves the song unchanged.
// `legato` shortens the gate but not the spacing: a two-step note at 0.125 s per step and legato
// 0.9 is held for 0.225 s, and its release may overlap the next note. `transpose` is in semitones.
void Song::play(std::string_view pattern, const Voice& voice, double gain, double transpose, double legato) {
    const Pattern p = parseNotes(pattern);
    checkLength(pattern, p.steps);
    for (const NoteEvent& e : p.events)
        place(e.step, voice(midiToHz(e.midi + transpose), e.length * stepSeconds_ * legato, e.velocity),
              gain);
}

void Song::drum(std::string_view pattern, const Hit& hit, double gain) {
    const Pattern p = parseHits(pattern);
    checkLength(pattern, p.steps);
    for (const NoteEvent& e : p.events)
        place(e.step, hit(e.velocity), gain);
}

Signal chipLead(double hz, double gate, double velocity, double duty) {
    const Adsr env{0.004, 0.09, 0.6, 0.06};
    Signal s(samplesFor(gate + env.release));
    Phasor osc;
    Svf tame(6000.0, 0.7); // keeps the top harmonics (and what aliasing is left) out of the way
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // The changing pitch is fed in as a frequency for each sample, so the phase stays
        // continuous while the vibrato moves it.
        const double p = osc.next(hz * vibrato(t, 0.14, 5.5, 0.006));
        s[i] = velocity * adsr(t, gate, env) * tame.process(pulseAt(p, osc.dt, duty)).low;
    }
    return endClean(s);
}

Signal chipBass(double hz, double gate, double velocity) {
    const Adsr env{0.003, 0.12, 0.7, 0.03};
    Signal s(samplesFor(gate + env.release));
    Phasor osc;
    OnePoleLowPass soften(1400.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double p = osc.next(hz);
        // Only the pulse is softened; the triangle bypasses the filter and keeps the low end
        // steady.
        const double tone = 0.65 * triangleAt(p) + 0.35 * soften.process(pulseAt(p, osc.dt, 0.5));
        s[i] = velocity * adsr(t, gate, env) * tone;
    }
    return endClean(s);
}

Signal pluck(double hz, double gate, double velocity, double duty) {
    // With a sustain level of zero the note dies away in its decay, so a longer gate adds silence
    // rather than sound.
    const Adsr env{0.002, 0.07, 0.0, 0.03};
    Signal s(samplesFor(gate + env.release));
    Phasor osc;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double p = osc.next(hz);
        s[i] = velocity * adsr(timeOf(i), gate, env) * pulseAt(p, osc.dt, duty);
    }
    return endClean(s);
}

Signal strings(double hz, double gate, double velocity, double brightnessHz) {
    const Adsr env{0.12, 0.5, 0.85, 0.3};
    Signal s(samplesFor(gate + env.release));
    // Unequal offsets make the three saws beat at different rates: at 440 Hz they run near 438.5,
    // 440 and 441.8 Hz.
    static constexpr double kDetune[] = {-0.0035, 0.0, 0.0041};
    Phasor osc[3];
    // Starting a third of a cycle apart keeps the three saw edges from lining up at the attack.
    for (int v = 0; v < 3; ++v)
        osc[v].phase = v / 3.0;
    Svf filter(brightnessHz, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double vib = vibrato(t, 0.2, 4.8, 0.003);
        double x = 0.0;
        for (int v = 0; v < 3; ++v) {
            const double p = osc[v].next(hz * vib * (1.0 + kDetune[v]));
            x += sawAt(p, osc[v].dt) / 3.0;
        }
        s[i] = velocity * adsr(t, gate, env) * filter.process(x).low;
    }
    return endClean(s);
}

Signal brass(double hz, double gate, double velocity) {
    const Adsr env{0.025, 0.25, 0.8, 0.12};
    Signal s(samplesFor(gate + env.release));
    Phasor osc;
    Phasor body;
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double vib = vibrato(t, 0.25, 5.2, 0.005);
        // The filter opens with the breath and settles, which reads as a brass "blat".
        const double open = 0.45 + 0.55 * strike(t, 0.04, 0.18);
        // The cutoff follows pitch and velocity. For 220 Hz at full velocity it is 1474 Hz when
        // strike() is 1 and settles at 808.5 Hz when it reaches 0, so softer notes are also
        // darker.
        filter.set(hz * (1.2 + 5.5 * open * velocity), 0.9);
        const double p = osc.next(hz * vib);
        const double q = body.next(hz * vib);
        const double x = 0.7 * sawAt(p, osc.dt) + 0.3 * pulseAt(q, body.dt, 0.5);
        s[i] = velocity * adsr(t, gate, env) * filter.process(x).low;
    }
    return endClean(s);
}

Signal sawBass(double hz, double gate, double velocity) {
    const Adsr env{0.003, 0.15, 0.6, 0.04};
    Signal s(samplesFor(gate + env.release));
    Phasor osc;
    Phasor sub;
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // At full velocity the cutoff starts at 1820 Hz, is near 809 Hz after 0.07 s and sinks
        // towards 220 Hz.
        filter.set(220.0 + 1600.0 * velocity * std::exp(-t / 0.07), 1.4);
        const double p = osc.next(hz);
        const double x = sawAt(p, osc.dt) + 0.6 * sineAt(sub.next(hz * 0.5));
        s[i] = velocity * adsr(t, gate, env) * filter.process(x).low;
    }
    return endClean(s);
}

Signal kick(double velocity) {
    Signal s(samplesFor(0.4));
    double phase = 0.0;
    OnePoleLowPass clickTone(3000.0);
    // The fixed seed makes kicks of equal velocity identical and leaves the clip's own generator
    // untouched.
    Rng clickNoise(0x6B69636Bull);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // The frequency falls from 165 Hz towards 45 Hz, so the phase has to be summed; sin(kTwoPi
        // * f * t) with a changing f would bend the pitch wrongly.
        phase += (45.0 + 120.0 * std::exp(-t / 0.035)) / kSampleRate;
        const double body = std::sin(kTwoPi * phase) * strike(t, 0.001, 0.13);
        const double click = clickTone.process(clickNoise.bipolar()) * strike(t, 0.0005, 0.004);
        s[i] = velocity * (body + 0.35 * click);
    }
    return endClean(s);
}

Signal snare(Rng& rng, double velocity) {
    Signal s(samplesFor(0.3));
    Svf rattle(3200.0, 0.6);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // These two pitches are constant, so they can be computed straight from t without a
        // running phase.
        const double tone =
            (std::sin(kTwoPi * 185.0 * t) + 0.5 * std::sin(kTwoPi * 330.0 * t)) * strike(t, 0.001, 0.045);
        const Svf::Out n = rattle.process(rng.bipolar());
        const double noise = (n.bandNorm + 0.5 * n.high) * strike(t, 0.001, 0.075);
        s[i] = velocity * (0.45 * tone + 0.8 * noise);
    }
    return endClean(s);
}

Signal hat(Rng& rng, double velocity, bool open) {
    Signal s(samplesFor(open ? 0.45 : 0.12));
    Svf air(7000.0, 0.7);
    const double tau = open ? 0.1 : 0.018;
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = velocity * air.process(rng.bipolar()).high * strike(timeOf(i), 0.0005, tau);
    return endClean(s);
}

Signal tom(Rng& rng, double hz, double velocity) {
    Signal s(samplesFor(0.6));
    double phase = 0.0;
    OnePoleLowPass skin(1500.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // The pitch starts at 1.5 times hz and drops to it: a 100 Hz tom begins at 150 Hz and is
        // near 118 Hz after 0.03 s.
        phase += hz * (1.0 + 0.5 * std::exp(-t / 0.03)) / kSampleRate;
        const double body = std::sin(kTwoPi * phase) * strike(t, 0.001, 0.2);
        const double slap = skin.process(rng.bipolar()) * strike(t, 0.0005, 0.02);
        s[i] = velocity * (body + 0.25 * slap);
    }
    return endClean(s);
}

Signal timpani(Rng& rng, double hz, double velocity) {
    // A struck membrane: a few inharmonic modes with their own decays and a soft mallet thump.
    static constexpr double kRatio[] = {1.0, 1.5, 1.98, 2.44};
    // kRatio, kLevel and kTau are read with one index, so another mode needs an entry in each, in
    // `phase`, and a higher loop bound.
    static constexpr double kLevel[] = {1.0, 0.5, 0.3, 0.15};
    static constexpr double kTau[] = {0.9, 0.5, 0.35, 0.25};
    Signal s(samplesFor(1.8));
    double phase[4] = {0.0, 0.0, 0.0, 0.0};
    OnePoleLowPass mallet(800.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double bend = 1.0 + 0.03 * std::exp(-t / 0.05);
        double x = 0.0;
        for (int m = 0; m < 4; ++m) {
            phase[m] += hz * kRatio[m] * bend / kSampleRate;
            x += kLevel[m] * std::sin(kTwoPi * phase[m]) * strike(t, 0.002, kTau[m]);
        }
        x += 0.5 * mallet.process(rng.bipolar()) * strike(t, 0.001, 0.012);
        s[i] = velocity * x;
    }
    return endClean(s);
}

Signal crash(Rng& rng, double velocity) {
    Signal s(samplesFor(2.0));
    Svf sizzle(4500.0, 0.5);
    Svf shimmer(7800.0, 3.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // Drawn once and fed to both filters, so each sample uses up one random value.
        const double n = rng.bipolar();
        const double x = 0.8 * sizzle.process(n).high + 0.4 * shimmer.process(n).bandNorm;
        s[i] = velocity * x * strike(t, 0.002, 0.55);
    }
    return endClean(s);
}

} // namespace hr::soundgen
