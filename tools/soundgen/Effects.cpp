// One-shot effects: hooves, rider, obstacles, water, countdown, interface and pickups.
#include <algorithm>
#include <cmath>

#include "Clips.h"

namespace hr::soundgen {

namespace {

double smoothStep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

// A hoof landing on turf: a low body thump that drops in pitch, a muffled knock, a puff of
// low-passed noise for the ground, a touch of grit, and a few dirt clods landing after it.
Signal hoofThud(Rng& rng, double pitchHz, double turfHz, double length) {
    Signal s(samplesFor(length));
    double body = 0.0;
    double knock = 0.0;
    Svf turf(turfHz, 0.7);
    Svf grit(2600.0, 1.2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        body += pitchHz * (1.0 + 0.9 * std::exp(-t / 0.012)) / kSampleRate;
        knock += pitchHz * 2.7 * (1.0 + 0.5 * std::exp(-t / 0.008)) / kSampleRate;
        const double n = rng.bipolar();
        s[i] = std::sin(kTwoPi * body) * strike(t, 0.0015, 0.045) +
               0.25 * std::sin(kTwoPi * knock) * strike(t, 0.001, 0.018) +
               1.0 * turf.process(n).low * strike(t, 0.001, 0.025) +
               0.2 * grit.process(n).bandNorm * strike(t, 0.0005, 0.007);
    }
    for (int c = 0; c < 4; ++c) {
        const std::size_t at = samplesFor(rng.range(0.02, 0.12));
        Svf clod(rng.range(1500.0, 3500.0), 1.0);
        const double tau = rng.range(0.002, 0.004);
        const double gain = rng.range(0.03, 0.07);
        for (std::size_t i = 0; at + i < s.size() && i < samplesFor(8 * tau); ++i)
            s[at + i] += gain * clod.process(rng.bipolar()).bandNorm * strike(timeOf(i), 0.0003, tau);
    }
    fadeOut(s, 0.02);
    return s;
}

// Four footfalls and a moment in the air per stride, two strides per second, tails wrapping so the
// clip loops while the horse runs.
Signal gallop(Rng& rng) {
    static constexpr double kFootfall[] = {0.0, 0.075, 0.165, 0.235};
    static constexpr double kWeight[] = {0.85, 0.7, 1.0, 0.8};
    Signal out(samplesFor(1.0));
    for (int stride = 0; stride < 2; ++stride) {
        for (int k = 0; k < 4; ++k) {
            const double at = 0.02 + 0.5 * stride + kFootfall[k] + rng.range(-0.004, 0.004);
            const Signal hit = hoofThud(rng, 80.0 * rng.range(0.93, 1.07), 1000.0, 0.22);
            mixInto(out, hit, samplesFor(at), kWeight[k] * rng.range(0.9, 1.0), true);
        }
    }
    return out;
}

// "Hyah": breath through the mouth shape of the "y", then a voiced glide into an open "a" with the
// pitch jumping up and falling off, like a shout to the horse.
Signal riderVoice(Rng& rng) {
    Signal s(samplesFor(0.5));
    Phasor glottis;
    OnePoleLowPass tilt(1800.0);
    Svf f1, f2, f3;
    Svf breathBand(2200.0, 1.5);
    OnePoleLowPass breathTone(4000.0);
    Wander jitter(rng, 30.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double f0 = t < 0.12 ? 205.0 + 45.0 * (t / 0.12) : 250.0 - 80.0 * std::min(1.0, (t - 0.12) / 0.33);
        f0 *= 1.0 + 0.012 * (jitter.at(t) - 0.5);
        const double glide = smoothStep((t - 0.08) / 0.12);
        const double F1 = 300.0 + 450.0 * glide;
        const double F2 = 2150.0 - 950.0 * glide;
        const double F3 = 2750.0 - 250.0 * glide;
        f1.set(F1, F1 / 90.0);
        f2.set(F2, F2 / 110.0);
        f3.set(F3, F3 / 150.0);

        const double voicing = smoothStep((t - 0.06) / 0.06) * (1.0 - smoothStep((t - 0.32) / 0.16));
        const double breath = smoothStep(t / 0.03) * (1.0 - 0.85 * smoothStep((t - 0.07) / 0.06)) *
                              (1.0 - smoothStep((t - 0.32) / 0.16));
        const double p = glottis.next(f0);
        const double noise = breathTone.process(rng.bipolar());
        const double source = voicing * tilt.process(sawAt(p, glottis.dt)) + 0.3 * breath * noise;
        const double vowel = f1.process(source).bandNorm + 0.6 * f2.process(source).bandNorm +
                             0.3 * f3.process(source).bandNorm;
        s[i] = vowel + 0.12 * breath * breathBand.process(noise).bandNorm;
    }
    return s;
}

// A whoosh: band-passed noise whose loudness and centre rise together and fall away.
Signal whoosh(Rng& rng) {
    const double length = 0.6;
    Signal s(samplesFor(length));
    Svf band;
    Svf air;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double u = timeOf(i) / length;
        const double shaped = u < 0.4 ? 0.5 * u / 0.4 : 0.5 + 0.5 * (u - 0.4) / 0.6;
        const double env = std::pow(std::sin(kPi * shaped), 2.0);
        band.set(350.0 + 1500.0 * env, 1.6);
        air.set(2 * (350.0 + 1500.0 * env), 2.5);
        const double n = rng.bipolar();
        s[i] = env * (band.process(n).bandNorm + 0.35 * air.process(n).bandNorm);
    }
    return s;
}

// Adds the ringing modes of a struck plank at `at` seconds.
void plankKnock(Signal& s, Rng& rng, double at, double pitchScale, double gain, double tauScale) {
    struct Mode {
        double hz, tau, level;
    };
    static constexpr Mode kModes[] = {{190.0, 0.060, 1.0},  {410.0, 0.040, 0.7},  {680.0, 0.028, 0.5},
                                      {1040.0, 0.018, 0.4}, {1530.0, 0.012, 0.3}, {2300.0, 0.008, 0.2}};
    const std::size_t start = samplesFor(at);
    for (const Mode& m : kModes) {
        const double phase = rng.unit();
        const double tau = m.tau * tauScale;
        for (std::size_t i = 0; start + i < s.size() && i < samplesFor(8.0 * tau); ++i) {
            const double t = timeOf(i);
            s[start + i] +=
                gain * m.level * std::sin(kTwoPi * (m.hz * pitchScale * t + phase)) * strike(t, 0.0005, tau);
        }
    }
}

// Adds a short band-passed noise burst (a crack or a splinter) at `at` seconds.
void noiseBurst(Signal& s, Rng& rng, double at, double tau, double gain, double centreHz, double q) {
    const std::size_t start = samplesFor(at);
    Svf band(centreHz, q);
    for (std::size_t i = 0; start + i < s.size() && i < samplesFor(8.0 * tau); ++i) {
        const Svf::Out o = band.process(rng.bipolar());
        s[start + i] += gain * (o.bandNorm + 0.4 * o.high) * strike(timeOf(i), 0.0003, tau);
    }
}

// A wooden rail giving way: a sharp crack, two planks knocking, splinters and falling pieces.
Signal barrierBreak(Rng& rng) {
    Signal s(samplesFor(0.9));
    noiseBurst(s, rng, 0.0, 0.006, 1.2, 2500.0, 0.5);
    noiseBurst(s, rng, 0.004, 0.004, 0.8, 4000.0, 0.7);
    plankKnock(s, rng, 0.0, 1.0, 1.0, 1.0);
    plankKnock(s, rng, 0.045, 1.13, 0.6, 0.9);
    for (int k = 0; k < 9; ++k) {
        const double at = rng.range(0.01, 0.28);
        // One draw per statement, last argument first: the order in which a compiler evaluates a
        // call's arguments is its own, and the committed clips were drawn in this order.
        const double tone = rng.range(1500.0, 4500.0);
        const double gain = rng.range(0.2, 0.5);
        const double length = rng.range(0.002, 0.007);
        noiseBurst(s, rng, at, length, gain * std::exp(-at / 0.12), tone, 0.8);
    }
    for (int k = 0; k < 5; ++k) {
        const double gain = rng.range(0.08, 0.2), pitch = rng.range(1.5, 3.0), at = rng.range(0.25, 0.7);
        plankKnock(s, rng, at, pitch, gain, 0.4);
    }
    fadeOut(s, 0.05);
    return s;
}

// Bubbles after a splash: short sine chirps that rise in pitch, denser right after the impact.
void droplets(Signal& s, Rng& rng, int count, double from, double until, double gain) {
    for (int k = 0; k < count; ++k) {
        const double at = from + (until - from) * std::pow(rng.unit(), 1.6);
        const double hz = rng.range(700.0, 2000.0);
        const double level = gain * rng.range(0.4, 1.0) * (1.0 - 0.6 * at);
        const std::size_t start = samplesFor(at);
        double phase = 0.0;
        for (std::size_t i = 0; start + i < s.size() && i < samplesFor(0.03); ++i) {
            const double t = timeOf(i);
            phase += hz * (1.0 + 40.0 * t) / kSampleRate;
            s[start + i] += level * std::sin(kTwoPi * phase) * strike(t, 0.001, 0.008);
        }
    }
}

struct SplashShape {
    double length;
    double impact;       // level of the low "whump" and plop; 0 for none
    double sprayAttack;  // seconds
    double sprayTau;     // seconds
    double sprayTopHz;   // spray brightness at the start
    double sprayFloorHz; // where the brightness settles
    double highPassHz;
    int droplets;
    double dropletLevel;
};

// Water thrown up and falling back: an optional impact, bright spray noise that darkens as it
// decays, and bubbles.
Signal splash(Rng& rng, const SplashShape& shape) {
    Signal s(samplesFor(shape.length));
    Svf whump(350.0, 0.8);
    Svf spray;
    Svf thin(shape.highPassHz, 0.7);
    double plop = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double n = rng.bipolar();
        plop += (180.0 + 320.0 * std::exp(-t / 0.02)) / kSampleRate;
        const double impact = 1.5 * whump.process(n).low * strike(t, 0.003, 0.05) +
                              0.4 * std::sin(kTwoPi * plop) * strike(t, 0.001, 0.03);
        spray.set(shape.sprayFloorHz + shape.sprayTopHz * std::exp(-t / (1.6 * shape.sprayTau)), 0.7);
        const double body =
            thin.process(spray.process(n).low).high * strike(t, shape.sprayAttack, shape.sprayTau);
        s[i] = shape.impact * impact + body;
    }
    droplets(s, rng, shape.droplets, 0.05, shape.length * 0.8, shape.dropletLevel);
    fadeOut(s, 0.08);
    return s;
}

Signal beep(double hz, double hold, double release) {
    const Adsr env{0.004, 1.0, 1.0, release};
    Signal s(samplesFor(hold + release));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double w = kTwoPi * hz * t;
        s[i] = adsr(t, hold, env) * (std::sin(w) + 0.25 * std::sin(2.0 * w) + 0.08 * std::sin(3.0 * w));
    }
    return s;
}

// An interface blip: a tone gliding from one pitch to another with a tiny tick on top.
Signal blip(Rng& rng, double fromHz, double toHz, double tau) {
    Signal s(samplesFor(0.09));
    double phase = 0.0;
    Svf tick(5000.0, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        phase += (toHz + (fromHz - toHz) * std::exp(-t / 0.01)) / kSampleRate;
        s[i] = std::sin(kTwoPi * phase) * strike(t, 0.001, tau) +
               0.3 * tick.process(rng.bipolar()).high * strike(t, 0.0002, 0.0015);
    }
    return s;
}

// A menu click: a short woody ping with an upper mode and a noise tick.
Signal click(Rng& rng, double hz, double upperRatio, double tau, double tickLevel) {
    Signal s(samplesFor(0.06));
    Svf tick(4000.0, 0.7);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        s[i] = std::sin(kTwoPi * hz * t) * strike(t, 0.0005, tau) +
               0.4 * std::sin(kTwoPi * hz * upperRatio * t) * strike(t, 0.0005, 0.4 * tau) +
               tickLevel * tick.process(rng.bipolar()).high * strike(t, 0.0002, 0.0012);
    }
    return s;
}

// A coin: two quick bright notes a fourth apart, then a scatter of high sparkles.
Signal coin(Rng& rng) {
    Signal s(samplesFor(0.65));
    Phasor first, second;
    Svf soften(5500.0, 0.7);
    const double b5 = midiToHz(83.0);
    const double e6 = midiToHz(88.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double x = 0.0;
        if (t < 0.08) {
            const double gateOff = 1.0 - smoothStep((t - 0.07) / 0.008);
            x += 0.8 * pulseAt(first.next(b5), first.dt, 0.5) * strike(t, 0.002, 0.2) * gateOff;
        }
        if (t >= 0.07) {
            const double u = t - 0.07;
            const double p = second.next(e6);
            x += (0.8 * pulseAt(p, second.dt, 0.5) + 0.3 * sineAt(2.0 * p)) * strike(u, 0.002, 0.16);
        }
        s[i] = soften.process(x).low;
    }
    for (int k = 0; k < 10; ++k) {
        const std::size_t start = samplesFor(rng.range(0.05, 0.4));
        const double hz = rng.range(3000.0, 7000.0);
        const double tau = rng.range(0.02, 0.05);
        const double level = rng.range(0.08, 0.18);
        for (std::size_t i = 0; start + i < s.size() && i < samplesFor(6.0 * tau); ++i) {
            const double t = timeOf(i);
            s[start + i] += level * std::sin(kTwoPi * hz * t) * strike(t, 0.001, tau);
        }
    }
    return s;
}

} // namespace

void addEffectClips(std::vector<ClipSpec>& clips) {
    auto hoof = [](double pitchHz, double turfHz) {
        return [=](Rng& rng) { return hoofThud(rng, pitchHz, turfHz, 0.25); };
    };
    clips.push_back({"hoof_1", "player hoof on turf", false, hoof(82.0, 900.0)});
    clips.push_back({"hoof_2", "player hoof on turf, second variant", false, hoof(76.0, 800.0)});
    clips.push_back({"hoof_ai_1", "rival hoof, a little higher", false, hoof(98.0, 1200.0)});
    clips.push_back({"hoof_ai_2", "rival hoof, second variant", false, hoof(91.0, 1100.0)});
    clips.push_back({"hoof_running", "gallop, two strides (loop)", true, gallop});
    clips.push_back({"rider_voice", "rider's \"hyah\"", false, riderVoice});
    clips.push_back({"jump", "whoosh of a jump", false, whoosh});
    clips.push_back({"barrier_break", "wooden barrier cracking", false, barrierBreak});
    clips.push_back({"water_splash", "horse landing in water", false, [](Rng& rng) {
                         return splash(rng, {1.0, 1.0, 0.008, 0.22, 4600.0, 900.0, 250.0, 18, 0.12});
                     }});
    clips.push_back({"water_splash_exit", "horse leaving water, softer", false, [](Rng& rng) {
                         return splash(rng, {0.55, 0.0, 0.03, 0.12, 2700.0, 800.0, 400.0, 8, 0.07});
                     }});
    for (const char* name : {"count_1", "count_2", "count_3"})
        clips.push_back({name, "countdown beep", false, [](Rng&) { return beep(880.0, 0.14, 0.06); }});
    clips.push_back(
        {"count_go", "start beep, a fifth higher", false, [](Rng&) { return beep(1318.5, 0.5, 0.22); }});
    clips.push_back({"button_open", "panel opens, rising blip", false,
                     [](Rng& rng) { return blip(rng, 900.0, 1500.0, 0.02); }});
    clips.push_back({"button_close", "panel closes, falling blip", false,
                     [](Rng& rng) { return blip(rng, 1100.0, 650.0, 0.02); }});
    clips.push_back(
        {"click_1", "menu click", false, [](Rng& rng) { return click(rng, 2000.0, 2.15, 0.008, 0.3); }});
    clips.push_back({"click_2", "menu click, softer and lower", false,
                     [](Rng& rng) { return click(rng, 1400.0, 2.3, 0.012, 0.2); }});
    clips.push_back({"click_3", "menu click, crisp and high", false,
                     [](Rng& rng) { return click(rng, 2800.0, 1.9, 0.005, 0.5); }});
    clips.push_back({"collect", "coin pickup sparkle", false, coin});
}

} // namespace hr::soundgen
