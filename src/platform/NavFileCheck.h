#pragma once
// The inside of a Detour tile read from a baked file. Detour trusts every index in a tile (the
// vertices of a polygon, its neighbours, the detail triangles, the bounding-volume leaves, the
// off-mesh connections) and reads wherever they point, so a file whose checksum was made to
// match must still not hand it one that points outside the tile.
#include <cstddef>
#include <cstdint>
#include <string>

namespace hr {

// `tile` is the caller's name for it in messages ("tile 2 of 5"). The tile's counts must already
// describe exactly its `size` bytes. False with `error` naming the tile and the bad index.
bool checkDetourTileIndices(const uint8_t* tile, size_t size, const std::string& name, std::string& error);

} // namespace hr
