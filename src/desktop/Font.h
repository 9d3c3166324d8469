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
    // With `makeAtlas` false the atlas is left to useAtlas() (a baked one) or makeAtlas().
    bool loadSystemFont(bool makeAtlas = true);
    // Loads a TrueType file; false (and the built-in font stays) when it cannot be read or parsed.
    bool loadFile(const std::string& path, bool makeAtlas = true);
    // A hash of the loaded TrueType file's bytes (0 for the built-in font): a baked atlas is only
    // good for the file it was made from.
    uint64_t fileHash() const { return fileHash_; }

    // What making the distance atlas gives: enough to lay text out without making it again.
    struct Glyph {
        uint32_t codepoint = 0;
        int x = 0, y = 0, w = 0, h = 0; // atlas pixels
        float xoff = 0, yoff = 0;       // bake pixels from the pen position on the baseline
        float advance = 0;              // bake pixels
        int index = 0;                  // glyph index in the font (kerning)
    };
    struct Atlas {
        uint64_t fileHash = 0;
        float ascent = 0, descent = 0, lineGap = 0; // bake pixels
        float distScale = 1.0f;
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
        std::vector<Glyph> glyphs; // sorted by codepoint
    };
    // Renders every glyph the game uses into the distance atlas (the slow part of loading).
    void makeAtlas();
    const Atlas& atlasData() const { return atlas_; }
    // Takes an atlas made earlier from the same file; false (nothing changed) for another file's.
    bool useAtlas(Atlas atlas);
    bool hasTrueType() const { return !ttf_.empty(); }
    const std::string& sourcePath() const { return path_; }

    // Single-channel distance atlas (value 128 on the glyph outline), `atlasWidth` x `atlasHeight`.
    const std::vector<uint8_t>& atlas() const { return atlas_.pixels; }
    int atlasWidth() const { return atlas_.width; }
    int atlasHeight() const { return atlas_.height; }
    // Distance in atlas units per pixel of the bake size (for antialiasing and outlines).
    float distanceScale() const { return atlas_.distScale; }

    // Width of one line of text at `pixelSize`.
    float measure(std::string_view text, float pixelSize) const;
    float lineHeight(float pixelSize) const;

    // Lays `text` out inside the box (pixels, y down): words wrap at the box width, lines are
    // centred vertically, each line aligned as asked. Explicit line breaks are honoured.
    std::vector<GlyphQuad> layout(std::string_view text, float pixelSize, float boxX, float boxY, float boxW,
                                  float boxH, TextAlign align) const;
    // The lines `layout` would make (for tests and for measuring).
    std::vector<std::string> wrap(std::string_view text, float pixelSize, float width) const;
    // The size of those lines together: the widest one's width, and their height.
    glm::vec2 extent(std::string_view text, float pixelSize, float width) const;

    // Writes text into an RGBA picture (the finish banner), centred on `centre`, squeezed
    // horizontally by `squeeze` (1 = natural width).
    void drawInto(RgbaImage& img, std::string_view text, glm::vec2 centre, float pixelSize, glm::vec4 colour,
                  float squeeze = 1.0f) const;

private:
    const Glyph* glyph(uint32_t cp) const;
    float advanceOf(uint32_t cp, uint32_t next, float scale) const;
    void layoutLine(const std::string& line, float pixelSize, float x, float baseline,
                    std::vector<GlyphQuad>& out) const;

    std::vector<uint8_t> ttf_;
    std::string path_;
    std::vector<uint8_t> info_; // stbtt_fontinfo, kept opaque here
    uint64_t fileHash_ = 0;
    Atlas atlas_;
    float bakeSize_ = 40.0f;
};

// Decodes UTF-8; malformed bytes come out as '?'.
std::vector<uint32_t> decodeUtf8(std::string_view s);

} // namespace hr::desktop
