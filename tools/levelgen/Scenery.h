#pragma once
// The scenery template of a block of levels: grass under every track of the block, grandstands by
// the shared opening straight, and trees, rocks and hills placed by the block's seed.
#include <string>
#include <vector>

#include "Description.h"
#include "SceneObjects.h"

namespace hr::levelgen {

// The ground a track covers: its centreline points and half its width plus a margin.
struct TrackFootprint {
    std::vector<glm::dvec3> points;
    double half;
};

// Throws DescriptionError naming the environment when its stands, trees or rocks find no room.
OJson environmentTemplate(MaterialUse& mats, const EnvironmentEntry& env,
                          const std::vector<TrackFootprint>& tracks, const std::vector<Centreline>& lines,
                          const std::string& file, size_t envIndex);

} // namespace hr::levelgen
