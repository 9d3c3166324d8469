#pragma once
// The clip table: every sound the game loads, by resource name.
#include <functional>
#include <string_view>
#include <vector>

#include "Dsp.h"

namespace hr::soundgen {

struct ClipSpec {
    std::string_view name; // file name without ".wav"; the game's resource name
    std::string_view what; // one line for the listing
    bool loop;             // loops are rotated to a zero crossing instead of faded
    std::function<Signal(Rng&)> make;
};

void addEffectClips(std::vector<ClipSpec>& clips);
void addMusicClips(std::vector<ClipSpec>& clips);

} // namespace hr::soundgen
