#pragma once
// The jumps and the obstacles of a track: hurdles (posts, rails and the trigger that breaks them),
// the jump zones before them, and the barrels and boulders a horse must steer round.
#include "Description.h"
#include "SceneObjects.h"

namespace hr::levelgen {

OJson hurdle(MaterialUse& mats, const Centreline& cl, double width, const HurdleEntry& h, int index);
OJson jumpZone(const Centreline& cl, double width, double at, int index);
OJson hitObstacle(MaterialUse& mats, const Centreline& cl, const HitEntry& h, int index);

} // namespace hr::levelgen
