#pragma once
// Water jumps: a ditch of water across the track that the rivals must leap. The rivals' navigation
// mesh stops at both banks, so the track is two areas for them; a take-off zone before the near
// bank tells a rival where to leap from and carries the point across where it lands.
#include <string>
#include <vector>

#include "Description.h"
#include "SceneObjects.h"

namespace hr::levelgen {

// Throws DescriptionError naming the file and the jump when a jump is out of place: off the
// racing stretch, near a hurdle or other water, or where the rivals would not run to its bank.
void checkWaterJumps(const LevelEntry& l, const Centreline& cl, const std::string& file);

// The walkable track of the rivals: the track strip without the water of each jump.
Mesh navigationWithGaps(const Centreline& cl, double width, const std::vector<WaterJumpEntry>& jumps);

// The banks, the take-off zone (tagged "RivalLeap") and its landing point of one jump; the water
// itself is the level's ordinary water object.
OJson waterJump(MaterialUse& mats, const Centreline& cl, double width, const WaterJumpEntry& j, int index);

// The template a level with water jumps races in place of a rival: the same horse with the brain
// that leaps ("Rival3" races as "Rival3Leap").
std::string leapingRival(const std::string& rival);

} // namespace hr::levelgen
