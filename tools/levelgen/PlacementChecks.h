#pragma once
// The checks of a level that need its track laid out: where hurdles, water, obstacles and refills
// may stand, and that the track keeps clear of itself.
#include <string>

#include "Description.h"
#include "Track.h"

namespace hr::levelgen {

// Throws DescriptionError naming the file and the entry that is out of place.
void checkPlacements(const LevelEntry& l, const Centreline& cl, const std::string& file);

} // namespace hr::levelgen
