#pragma once
// Generated pictures: the surface textures materials name ("grass", "dirt", "water", "wood",
// "stone", "banner") and the UI sprites images name ("panel", "button", "bar", "lock", "glow",
// "horse", "coin", "tag", ...). Everything is drawn here from noise and shapes; no image files.
// Surface textures are mostly neutral in colour, since the material's colour tints them.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace hr::desktop {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // rows top to bottom, 4 bytes per pixel

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    void set(int x, int y, glm::vec4 c);
    glm::vec4 get(int x, int y) const;
    // Alpha-blends c over the pixel.
    void blend(int x, int y, glm::vec4 c);
};

// Known surface texture names; "" and unknown names have no texture (plain colour).
bool isSurfaceTexture(std::string_view name);
// Tileable (wraps at the edges) except "banner", which is drawn once across its face.
RgbaImage makeSurfaceTexture(std::string_view name, int size = 256);
// Whether the texture repeats by the metre (true) or stretches over each face (the banner).
bool tilesByMetre(std::string_view name);

// The picture and its mipmap levels down to 1x1, each the 2x2 average of the one above (as a GL
// driver makes them, but done once when the game is built instead of at every start).
std::vector<RgbaImage> mipChain(RgbaImage base);

struct Sprite {
    // Pixel rectangle in the atlas.
    int x = 0, y = 0, w = 0, h = 0;
    // Nine-slice border in atlas pixels (0: stretched as a whole).
    int border = 0;
    // Icons keep their shape: drawn at the largest size that fits the rectangle, centred.
    bool keepAspect = false;
};

struct SpriteAtlas {
    RgbaImage image;
    std::map<std::string, Sprite, std::less<>> sprites;
    // The sprite for a name; unknown and empty names give the plain white rectangle.
    const Sprite& find(std::string_view name) const;
};

SpriteAtlas buildSpriteAtlas();

} // namespace hr::desktop
