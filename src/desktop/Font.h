#pragma once
// The game's typeface: DejaVu Sans (Debian's fonts-dejavu-core), found at run time under the XDG
// data directories and baked once into a signed-distance atlas, so one texture serves every size
// crisply. Without the font file a built-in pixel font takes over (stb_easy_font), so text is
// never missing. Laying text out in a rectangle (wrapping, alignment) happens here, without GL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/Textures.h"
#include "platform/Math.h"

namespace hr::desktop {

enum class TextAlign { Left, Center, Right };
TextAlign textAlignFromName(std::string_view name);

// One quad of laid-out text in window pixels; uv in the atlas (0..1), or a solid block of the
// built-in font (solid == true, no uv).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    bool solid = false;
};

class Font {
public:
    // Looks for DejaVu Sans (bold first) under $XDG_DATA_DIRS (default /usr/local/share:/usr/share),
    // fonts/truetype/dejavu/. False when none could be read: the built-in font is used.
    bool loadSystemFont();
    // Loads a TrueType file; false (and the built-in font stays) when it cannot be read or parsed.
    bool loadFile(const std::string& path);
    bool hasTrueType() const { return !ttf_.empty(); }
    const std::string& sourcePath() const { return path_; }

    // Single-channel distance atlas (value 128 on the glyph outline), `atlasWidth` x `atlasHeight`.
    const std::vector<uint8_t>& atlas() const { return atlas_; }
    int atlasWidth() const { return atlasW_; }
    int atlasHeight() const { return atlasH_; }
    // Distance in atlas units per pixel of the bake size (for antialiasing and outlines).
    float distanceScale() const { return distScale_; }

    // Width of one line of text at `pixelSize`.
    float measure(std::string_view text, float pixelSize) const;
    float lineHeight(float pixelSize) const;

    // Lays `text` out inside the box (pixels, y down): words wrap at the box width, lines are
    // centred vertically, each line aligned as asked. Explicit line breaks are honoured.
    std::vector<GlyphQuad> layout(std::string_view text, float pixelSize, float boxX, float boxY, float boxW,
                                  float boxH, TextAlign align) const;
    // The lines `layout` would make (for tests and for measuring).
    std::vector<std::string> wrap(std::string_view text, float pixelSize, float width) const;

    // Writes text into an RGBA picture (the finish banner), centred on `centre`, squeezed
    // horizontally by `squeeze` (1 = natural width).
    void drawInto(RgbaImage& img, std::string_view text, glm::vec2 centre, float pixelSize, glm::vec4 colour,
                  float squeeze = 1.0f) const;

private:
    struct Glyph {
        uint32_t codepoint = 0;
        int x = 0, y = 0, w = 0, h = 0; // atlas pixels
        float xoff = 0, yoff = 0;       // bake pixels from the pen position on the baseline
        float advance = 0;              // bake pixels
        int index = 0;                  // glyph index in the font (kerning)
    };
    const Glyph* glyph(uint32_t cp) const;
    float advanceOf(uint32_t cp, uint32_t next, float scale) const;
    void bake();
    void layoutLine(const std::string& line, float pixelSize, float x, float baseline,
                    std::vector<GlyphQuad>& out) const;

    std::vector<uint8_t> ttf_;
    std::string path_;
    std::vector<uint8_t> info_; // stbtt_fontinfo, kept opaque here
    std::vector<Glyph> glyphs_; // sorted by codepoint
    std::vector<uint8_t> atlas_;
    int atlasW_ = 0, atlasH_ = 0;
    float bakeSize_ = 40.0f;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0; // bake pixels
    float distScale_ = 1.0f;
};

// Decodes UTF-8; malformed bytes come out as '?'.
std::vector<uint32_t> decodeUtf8(std::string_view s);

} // namespace hr::desktop
