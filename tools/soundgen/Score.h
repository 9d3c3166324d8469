#pragma once
// Sequencing for the music clips: step patterns written as text, a song buffer that loops or
// rings out, and the small set of synthesized instruments and drums the songs play.
#include <functional>
#include <string_view>
#include <vector>

#include "Dsp.h"

namespace hr::soundgen {

struct NoteEvent {
    double step = 0.0;   // start, in steps from the song start
    double length = 0.0; // in steps
    double midi = 0.0;   // note number (60 = middle C)
    double velocity = 1.0;
};

struct Pattern {
    std::vector<NoteEvent> events;
    int steps = 0; // total length, rests included
};

// One token per step, separated by spaces: a note name ("C4", "F#3", "Bb5") starts a note, "-" holds
// the previous one, "." is a rest and "|" is a bar line that takes no time. Throws
// std::invalid_argument naming the token and its position on anything else.
Pattern parseNotes(std::string_view pattern);
// One character per step: 'X' accent, 'x' normal, 'o' soft, '.' nothing; spaces and '|' are ignored.
Pattern parseHits(std::string_view pattern);

using Voice = std::function<Signal(double hz, double gateSeconds, double velocity)>;
using Hit = std::function<Signal(double velocity)>;

class Song {
public:
    // A loop is exactly `steps` long and note tails wrap to its start; otherwise the song gets
    // `tailSeconds` extra to ring out.
    Song(double stepSeconds, double steps, bool loop, double tailSeconds = 0.0);

    // Every pattern must span the whole song, so a miscounted bar cannot slip a part out of time.
    // `legato` is the part of each note's length that the key is held.
    void play(std::string_view pattern, const Voice& voice, double gain, double transpose = 0.0,
              double legato = 0.9);
    void drum(std::string_view pattern, const Hit& hit, double gain);
    void place(double step, const Signal& sound, double gain);
    double stepSeconds() const { return stepSeconds_; }
    const Signal& output() const { return out_; }

private:
    void checkLength(std::string_view pattern, int steps) const;

    double stepSeconds_;
    double steps_;
    bool loop_;
    Signal out_;
};

// Instruments: each renders one note, including its release, ending on silence.
Signal chipLead(double hz, double gate, double velocity, double duty);
Signal chipBass(double hz, double gate, double velocity);
Signal pluck(double hz, double gate, double velocity, double duty);
Signal strings(double hz, double gate, double velocity, double brightnessHz);
Signal brass(double hz, double gate, double velocity);
Signal sawBass(double hz, double gate, double velocity);

// Drums.
Signal kick(double velocity);
Signal snare(Rng& rng, double velocity);
Signal hat(Rng& rng, double velocity, bool open);
Signal tom(Rng& rng, double hz, double velocity);
Signal timpani(Rng& rng, double hz, double velocity);
Signal crash(Rng& rng, double velocity);

} // namespace hr::soundgen
