#pragma once
// The level template: the track with its collider and navigation surface, fences, start gates,
// hurdles, water, obstacles, refills and the finish line, and the level's TrackPath and rivals.
#include "Description.h"
#include "SceneObjects.h"

namespace hr::levelgen {

OJson levelTemplate(MaterialUse& mats, const LevelEntry& l, const Centreline& cl,
                    const EnvironmentEntry& env);

} // namespace hr::levelgen
