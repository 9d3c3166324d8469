#pragma once
// Bakes the navigation mesh of every level the way the game does: the gameplay scene is loaded
// with the level chosen and runs its first frame, whose navigation step bakes with Recast (baked
// files switched off). The bytes are what the game reads back from content/<baked>.nav.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hr::navbake {

struct BakeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BakedLevel {
    int number = 0;   // 1-based level number
    std::string file; // relative to the content folder, e.g. "Levels/Level7.nav"
    std::vector<uint8_t> bytes;
};

// Every level of the gameplay scene's list, in order. Throws BakeError naming the level when its
// scene reports a content error, names no baked file, or does not bake.
std::vector<BakedLevel> bakeLevels(const std::string& contentRoot);

} // namespace hr::navbake
