// Music and ambience: the menu loop, three race-tension loops, the win and lose stings, and the
// race ambience bed. Loops render with wrapping tails so their ends join without a seam.
#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>

#include "Clips.h"
#include "Score.h"

namespace hr::soundgen {

namespace {

// Pattern text helpers, so a bar can be written once and reused.
std::string repeat(std::string_view cell, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        if (!out.empty()) out += ' ';
        out += cell;
    }
    return out;
}

std::string join(std::initializer_list<std::string> bars) {
    std::string out;
    for (const std::string& bar : bars) {
        if (!out.empty()) out += " | ";
        out += bar;
    }
    return out;
}

// `shape` has one character per step: 'l' plays `low`, 'h' plays `high`, '-' holds, '.' rests.
std::string shaped(std::string_view shape, std::string_view low, std::string_view high) {
    std::string out;
    for (char c : shape) {
        if (!out.empty()) out += ' ';
        if (c == 'l')
            out += low;
        else if (c == 'h')
            out += high;
        else
            out += c;
    }
    return out;
}

// A note held for `steps` steps.
std::string held(std::string_view note, int steps) {
    std::string out(note);
    for (int i = 1; i < steps; ++i)
        out += " -";
    return out;
}

Voice lead(double duty) {
    return [duty](double hz, double gate, double v) { return chipLead(hz, gate, v, duty); };
}
Voice plucked(double duty) {
    return [duty](double hz, double gate, double v) { return pluck(hz, gate, v, duty); };
}
Voice bowed(double brightnessHz) {
    return [brightnessHz](double hz, double gate, double v) { return strings(hz, gate, v, brightnessHz); };
}
const Voice kBass = chipBass;
const Voice kSawBass = sawBass;
const Voice kBrass = brass;

Signal finishSting(const Song& song, double fadeSeconds) {
    Signal s = song.output();
    fadeOut(s, fadeSeconds);
    return s;
}

// Cheerful menu loop in C major, 120 bpm, four bars: C, G, Am, F.
Signal menuLoop(Rng& rng) {
    Song song(0.125, 64, true);
    song.play(join({"E5 - G5 - C6 - - B5 C6 - G5 - E5 - - -", "D5 - G5 - B5 - - A5 B5 - G5 - D5 - - -",
                    "C5 - E5 - A5 - - G5 A5 - E5 - C6 - B5 -", "A5 - - G5 F5 - E5 - D5 - E5 - G5 - - -"}),
              lead(0.25), 0.34, 0.0, 0.85);
    song.play(join({"C3 - C4 - C3 - C4 - C3 - C4 - G2 - B2 -", "G2 - G3 - G2 - G3 - G2 - G3 - D3 - B2 -",
                    "A2 - A3 - A2 - A3 - A2 - A3 - E3 - C3 -", "F2 - F3 - F2 - F3 - G2 - G3 - G2 - B2 -"}),
              kBass, 0.5, 0.0, 0.8);
    song.play(join({repeat("C4 G3 E4 G3", 4), repeat("B3 G3 D4 G3", 4), repeat("C4 A3 E4 A3", 4),
                    repeat("C4 A3 F4 A3", 4)}),
              plucked(0.125), 0.12, 0.0, 0.6);
    song.drum(repeat("X.......X.......", 3) + "X.......X.....x.", kick, 0.5);
    song.drum(
        repeat("....X.......X...", 3) + "....X.......X.x.", [&rng](double v) { return snare(rng, v); }, 0.22);
    song.drum(
        repeat("x.o.x.o.x.o.x.o.", 4), [&rng](double v) { return hat(rng, v, false); }, 0.12);
    return song.output();
}

// Tense loop in D minor, 160 bpm, four bars: Dm, Bb, C, A7. Driving sixteenth bass and brass.
Signal fightOne(Rng& rng) {
    Song song(60.0 / 160.0 / 4.0, 64, true);
    const std::string_view bassShape = "llhlllhlllhllhlh";
    song.play(join({shaped(bassShape, "D2", "D3"), shaped(bassShape, "Bb1", "Bb2"),
                    shaped(bassShape, "C2", "C3"), shaped(bassShape, "A1", "A2")}),
              kSawBass, 0.45, 0.0, 0.7);
    song.play(join({"D4 - - . D4 - - . F4 - E4 - D4 - . .", "D4 - - . D4 - - . F4 - G4 - F4 - . .",
                    "E4 - - . E4 - - . G4 - F4 - E4 - . .", "C#4 - - . E4 - - . A4 - - - G4 - E4 -"}),
              kBrass, 0.3, 12.0, 0.8);
    for (const auto& voice : {join({held("D4", 16), held("D4", 16), held("E4", 16), held("E4", 16)}),
                              join({held("F4", 16), held("F4", 16), held("G4", 16), held("A4", 16)}),
                              join({held("A4", 16), held("Bb4", 16), held("C5", 16), held("C#5", 16)})})
        song.play(voice, bowed(1600.0), 0.12, 0.0, 0.97);
    song.drum(repeat("X...X...X...X...", 4), kick, 0.5);
    song.drum(
        repeat("....X.......X...", 3) + "....X...........", [&rng](double v) { return snare(rng, v); }, 0.22);
    song.drum(
        repeat("xoxoxoxoxoxoxoxo", 4), [&rng](double v) { return hat(rng, v, false); }, 0.08);
    song.drum(
        repeat(".", 48) + "........X.x.....", [&rng](double v) { return tom(rng, 196.0, v); }, 0.35);
    song.drum(
        repeat(".", 48) + "............X.x.", [&rng](double v) { return tom(rng, 130.0, v); }, 0.4);
    song.drum(
        "X" + repeat(".", 63), [&rng](double v) { return crash(rng, v); }, 0.18);
    return song.output();
}

// Tense loop in E minor, 3/4 at 180 bpm, six bars: Em, Em, C, C, Am, B. A restless plucked ostinato
// under a slow brass line.
Signal fightTwo(Rng& rng) {
    Song song(60.0 / 180.0 / 4.0, 72, true);
    const std::string_view bassShape = "l.lhl.lhl.hl";
    song.play(
        join({shaped(bassShape, "E2", "E3"), shaped(bassShape, "E2", "E3"), shaped(bassShape, "C2", "C3"),
              shaped(bassShape, "C2", "C3"), shaped(bassShape, "A1", "A2"), shaped(bassShape, "B1", "B2")}),
        kSawBass, 0.42, 0.0, 0.75);
    song.play(join({repeat("B4 E5 G5 E5", 6), repeat("C5 E5 G5 E5", 6), repeat("C5 E5 A5 E5", 3),
                    repeat("B4 D#5 F#5 D#5", 3)}),
              plucked(0.25), 0.11);
    song.play(join({"E5 - - - - - - - - - F#5 -", "G5 - - - - - F#5 - - - E5 -", "E5 - - - - - - - - - D5 -",
                    "C5 - - - - - - - - - B4 -", "A4 - - - - - C5 - - - E5 -", "D#5 - - - - - - - - - . ."}),
              kBrass, 0.26, 0.0, 0.92);
    for (const auto& voice : {join({held("E4", 48), held("D#4", 24)}),
                              join({held("G4", 24), held("G4", 24), held("A4", 12), held("F#4", 12)}),
                              join({held("B4", 24), held("C5", 24), held("C5", 12), held("B4", 12)})})
        song.play(voice, bowed(1300.0), 0.1, -12.0, 0.97);
    song.drum(repeat("X.....x.....", 6), kick, 0.5);
    song.drum(
        repeat("..x..x..X.x.", 5) + "x.x.X.x.X.XX", [&rng](double v) { return tom(rng, 110.0, v); }, 0.35);
    song.drum(
        repeat("........X...", 6), [&rng](double v) { return snare(rng, v); }, 0.2);
    song.drum(
        repeat("x.o.x.o.x.o.", 6), [&rng](double v) { return hat(rng, v, false); }, 0.08);
    return song.output();
}

// Tense loop in C minor, 150 bpm, four bars: Cm, Ab, Fm, G. Brass stabs on a 3+3+2 pulse with
// timpani and a sixteenth arpeggio.
Signal fightThree(Rng& rng) {
    Song song(0.1, 64, true);
    const std::string_view bassShape = "l-.l-.l-.l-.h-h-";
    song.play(join({shaped(bassShape, "C2", "C3"), shaped(bassShape, "Ab1", "Ab2"),
                    shaped(bassShape, "F1", "F2"), shaped(bassShape, "G1", "G2")}),
              kSawBass, 0.42, 0.0, 0.8);
    song.play(join({repeat("C5 Eb5 G5 Eb5", 4), repeat("C5 Eb5 Ab5 Eb5", 4), repeat("C5 F5 Ab5 F5", 4),
                    repeat("B4 D5 G5 D5", 4)}),
              plucked(0.125), 0.1);
    const std::string_view stab = "l-....l-....l-..";
    for (auto [cm, ab, fm, g] : {std::tuple{"G4", "Ab4", "Ab4", "G4"}, std::tuple{"Eb4", "Eb4", "F4", "D4"},
                                 std::tuple{"C4", "C4", "C4", "B3"}})
        song.play(
            join({shaped(stab, cm, cm), shaped(stab, ab, ab), shaped(stab, fm, fm), shaped(stab, g, g)}),
            kBrass, 0.2, 0.0, 0.6);
    song.play(join({held("Eb5", 16), held("Eb5", 16), held("F5", 16), held("D5", 16)}), bowed(1800.0), 0.12,
              0.0, 0.97);
    song.play(
        join({held("C2", 16), held("Ab1", 16), held("F1", 16), held("G1", 12) + " G1 G1 G1 G1"}),
        [&rng](double hz, double, double v) { return timpani(rng, hz, v); }, 0.45);
    song.drum(repeat("X.....X.....X...", 4), kick, 0.45);
    song.drum(
        repeat("....X.......X...", 4), [&rng](double v) { return snare(rng, v); }, 0.2);
    song.drum(
        repeat("..x...x...x...x.", 4), [&rng](double v) { return hat(rng, v, true); }, 0.06);
    return song.output();
}

// Victory fanfare in C major, about four seconds: brass call, F chord, a held C chord with
// timpani and a cymbal, ringing out.
Signal fanfare(Rng& rng) {
    Song song(0.1, 40, false);
    song.play("G4 C5 E5 G5 - - E5 G5 - - - - - - - - A5 - - F5 - - A5 C6 - - - - - - - - - - - - - - . .",
              kBrass, 0.4, 0.0, 0.92);
    for (auto voice : {". . . G4 - - - - - - - - - - - - C5 - - - - - - E5 - - - - - - - - - - - - - - - .",
                       ". . . E4 - - - - - - - - - - - - A4 - - - - - - C5 - - - - - - - - - - - - - - - .",
                       ". . . C4 - - - - - - - - - - - - F4 - - - - - - G4 - - - - - - - - - - - - - - - ."})
        song.play(voice, kBrass, 0.18, 0.0, 0.95);
    song.play(". . . C3 - - - - - - - - - - - - F2 - - - - - - C3 - - - - - - - - - - - - - - - .", kBass,
              0.4, 0.0, 0.95);
    song.drum(
        "...X............X.....X.......ooxxxxX...", [&rng](double v) { return timpani(rng, 65.4, v); }, 0.5);
    song.drum(
        "......................X.................", [&rng](double v) { return crash(rng, v); }, 0.25);
    return finishSting(song, 0.6);
}

// Lost: a slowing stepwise fall in D minor over Bb, Gm and Dm, three seconds.
Signal sadPhrase(Rng&) {
    Song song(0.125, 24, false);
    song.play("A4 - - G4 - - F4 - - E4 - - - D4 - - - - - - - - . .", lead(0.5), 0.32, 0.0, 0.95);
    for (auto voice : {"F4 - - - - - D4 - - - - - - F4 - - - - - - - - . .",
                       "D4 - - - - - Bb3 - - - - - - D4 - - - - - - - - . .",
                       "Bb3 - - - - - G3 - - - - - - A3 - - - - - - - - . ."})
        song.play(voice, bowed(1100.0), 0.14, 0.0, 0.97);
    song.play("Bb2 - - - - - G2 - - - - - - D2 - - - - - - - - . .", kBass, 0.42, 0.0, 0.95);
    return finishSting(song, 0.35);
}

// Race ambience: gusting wind over a distant crowd murmur. Rendered a second long and folded back
// over the start so the bed loops without a seam.
Signal ambience(Rng& rng) {
    const double loopSeconds = 8.0;
    const std::size_t n = samplesFor(loopSeconds + 1.0);

    Signal wind(n);
    Wander gust(rng, 0.35);
    Wander hollow(rng, 0.22);
    Wander whistleGust(rng, 0.5);
    Svf body;
    Svf whistle;
    double brown = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = timeOf(i);
        const double white = rng.bipolar();
        brown = 0.985 * brown + 0.15 * white;
        const double g = gust.at(t);
        body.set(220.0 + 520.0 * hollow.at(t) * (0.5 + 0.5 * g), 0.9);
        whistle.set(850.0 + 500.0 * whistleGust.at(t), 12.0);
        const double w = whistleGust.at(t);
        wind[i] = (0.25 + 0.75 * g) * body.process(brown + 0.3 * white).bandNorm +
                  0.08 * w * w * whistle.process(white).bandNorm;
    }

    // Each voice is noise through two mouth-like resonances, switched on and off in syllables.
    Signal crowd(n);
    for (int v = 0; v < 14; ++v) {
        Svf f1(rng.range(450.0, 750.0), 4.0);
        Svf f2(rng.range(1100.0, 1900.0), 6.0);
        const double loudness = rng.range(0.3, 1.0);
        double syllableStart = rng.range(0.0, 0.4);
        double syllableLength = rng.range(0.12, 0.3);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = timeOf(i);
            if (t >= syllableStart + syllableLength) {
                syllableStart = t + rng.range(0.03, 0.25);
                syllableLength = rng.range(0.12, 0.3);
            }
            double env = 0.0;
            if (t >= syllableStart) env = std::pow(std::sin(kPi * (t - syllableStart) / syllableLength), 2.0);
            const double x = rng.bipolar();
            crowd[i] += loudness * env * (f1.process(x).bandNorm + 0.6 * f2.process(x).bandNorm);
        }
    }
    // Distance: only the low part of the murmur reaches the track, rising and falling slowly.
    Wander swell(rng, 0.15);
    OnePoleLowPass far1(1400.0);
    OnePoleLowPass far2(1400.0);
    for (std::size_t i = 0; i < n; ++i)
        crowd[i] = (0.6 + 0.4 * swell.at(timeOf(i))) * far2.process(far1.process(crowd[i]));

    scaleToRms(wind, 0.2);
    scaleToRms(crowd, 0.09);
    Signal bed(n);
    for (std::size_t i = 0; i < n; ++i)
        bed[i] = wind[i] + crowd[i];
    return foldLoop(bed, samplesFor(loopSeconds));
}

} // namespace

void addMusicClips(std::vector<ClipSpec>& clips) {
    clips.push_back({"ambiance", "wind and a distant crowd (loop)", true, ambience});
    clips.push_back({"music_menu", "menu tune, C major, 120 bpm (loop)", true, menuLoop});
    clips.push_back({"music_level_complete", "victory fanfare", false, fanfare});
    clips.push_back({"music_level_failed", "falling sad phrase", false, sadPhrase});
    clips.push_back({"fight_1", "race tension, D minor, 160 bpm (loop)", true, fightOne});
    clips.push_back({"fight_2", "race tension, E minor, 3/4 at 180 bpm (loop)", true, fightTwo});
    clips.push_back({"fight_3", "race tension, C minor, 150 bpm (loop)", true, fightThree});
}

} // namespace hr::soundgen
