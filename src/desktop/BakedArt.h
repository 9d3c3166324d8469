#pragma once
// The pictures start-up needs that are slow to make: the font's distance atlas, the surface
// textures and the UI sprite atlas. `artbake` makes them when the game is built, into baked/art.bin
// in the build folder (beside the desktop program); the game reads that file at start and makes
// the pictures itself only when the file is missing, damaged, or was made from another font file.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Font.h"
#include "desktop/Textures.h"

namespace hr::desktop {

struct GameArt {
    Font::Atlas font; // empty when the built-in font is used
    // Upload-ready surface textures with their mipmap levels (mipChain): rows bottom first, as
    // texture coordinates run up the faces.
    std::vector<std::pair<std::string, std::vector<RgbaImage>>> surfaces;
    SpriteAtlas sprites;
};

// Everything made from code, as start-up did it (the font's atlas must be made: the finish banner
// is lettered with it).
GameArt makeGameArt(const Font& font);

// The file's bytes: the same art gives the same bytes.
std::vector<uint8_t> encodeGameArt(const GameArt& art);
// False with `error` naming the byte where the file goes wrong ("byte 1234: ...").
bool decodeGameArt(const std::vector<uint8_t>& bytes, GameArt& art, std::string& error);

// Where the build puts the baked file: baked/art.bin beside the running program.
std::string bakedArtPath();

// Start-up's art: the baked file at `path` when it is good for `font`, which then takes its atlas;
// else made here. `note` says why the file was not used (empty when it was).
GameArt loadGameArt(Font& font, const std::string& path, std::string& note);

} // namespace hr::desktop
