/*
 * Loads a TrueType file, bakes its glyphs once into a signed-distance atlas at a single size, and
 * scales those measurements to whatever pixel size text is asked for. Loading fills the font
 * bytes, the parsed info and the file hash; the atlas then comes from baking or from an earlier
 * bake with the same hash, and until it is there TrueType text measures zero and yields no quads.
 * Text is decoded to code points, wrapped by measured width, placed line by line and turned into
 * quads, which can also be rasterised into a picture. With no TrueType data, measuring and layout
 * switch to the pixel font.
 */
#include "desktop/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <stb_truetype.h>

// The built-in pixel font is a single header of static functions; it has no library part.
#include <stb_easy_font.h>

namespace hr::desktop {

namespace {

// The distance field reaches this many bake pixels beyond the outline. With 128 on the edge the
// slope is 128 / 5 = 25.6 units per pixel, so values reach 0 just at the padding's border.
constexpr int kPadding = 5;
constexpr unsigned char kOnEdge = 128;

// The parsed info holds a pointer into the font bytes it was initialised from, so ttf_ must keep
// its buffer for as long as info_ is in use.
stbtt_fontinfo* infoOf(std::vector<uint8_t>& v) {
    return reinterpret_cast<stbtt_fontinfo*>(v.data());
}
const stbtt_fontinfo* infoOf(const std::vector<uint8_t>& v) {
    return reinterpret_cast<const stbtt_fontinfo*>(v.data());
}

// FNV-1a over the bytes: tells one font file from another.
uint64_t hashBytes(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// stb_easy_font draws capitals about 7 units tall in rows 12 apart; these sizes map it onto a
// pixel size comparable to the TrueType one.
constexpr float kEasyRow = 12.0f;

// Despite the name, code points from 128 up become '?'. Decoding first gives one '?' per
// character, so a two-byte letter doesn't turn into two.
std::string latin1(std::string_view text) {
    std::string out;
    for (uint32_t cp : decodeUtf8(text))
        out.push_back(cp < 128 ? char(cp) : '?');
    return out;
}

} // namespace

// Matching is exact and case-sensitive, and the vertical half of names such as "UpperLeft" has no
// effect. Anything unlisted, the empty string included, is centred.
TextAlign textAlignFromName(std::string_view n) {
    if (n == "left" || n == "Left" || n == "UpperLeft" || n == "MiddleLeft") return TextAlign::Left;
    if (n == "right" || n == "Right" || n == "UpperRight" || n == "MiddleRight") return TextAlign::Right;
    return TextAlign::Center;
}

std::vector<uint32_t> decodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Number of continuation bytes the lead byte announces: 0 for ASCII, -1 for a byte that
        // can't start a sequence. The masks keep the lead byte's payload bits.
        int n = 0;
        uint32_t cp = c;
        if (c >= 0x80) {
            if ((c >> 5) == 6)
                n = 1, cp = c & 0x1f;
            else if ((c >> 4) == 14)
                n = 2, cp = c & 0x0f;
            else if ((c >> 3) == 30)
                n = 3, cp = c & 0x07;
            else
                n = -1;
        }
        // The last continuation byte must lie inside the text, so a sequence cut off at the end is
        // malformed. The n >= 0 test comes first because -1 would wrap when cast to size_t.
        bool ok = n >= 0 && i + size_t(n) < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (cc >> 6) == 2;
            // Six payload bits are appended per byte: E2 82 AC starts as 0x02, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Skipping a single byte lets decoding pick up again at the next valid start: C3 41 gives
        // '?' and then 'A', not one '?' that swallows the letter.
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

bool Font::loadSystemFont(bool makeAtlas) {
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
    std::stringstream ss(dirs);
    std::string dir;
    std::vector<std::string> roots;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty()) roots.push_back(dir);
    // Files are the outer loop, so the bold face in the last directory still wins over the regular
    // one in the first.
    for (const char* file : {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"})
        for (auto& r : roots)
            if (loadFile(r + "/fonts/truetype/dejavu/" + file, makeAtlas)) return true;
    return false;
}

bool Font::loadFile(const std::string& path, bool makeAtlas) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A TrueType file opens with a 12-byte header; anything shorter can't be parsed and must not
    // reach the parser.
    if (data.size() < 12) return false;
    std::vector<uint8_t> info(sizeof(stbtt_fontinfo));
    // Index 0 picks the first face if the file is a collection; a negative offset means the bytes
    // aren't a recognised font.
    int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0) return false;
    // The bytes move into the member before parsing because the info keeps a pointer to them. If
    // parsing fails, clearing them makes hasTrueType() false.
    ttf_ = std::move(data);
    if (!stbtt_InitFont(infoOf(info), ttf_.data(), offset)) {
        ttf_.clear();
        return false;
    }
    info_ = std::move(info);
    path_ = path;
    fileHash_ = hashBytes(ttf_.data(), ttf_.size());
    // Glyph indices and metrics from a previous font would be wrong for this one, so the old atlas
    // goes even when no new one is made here.
    atlas_ = Atlas();
    // The parameter hides the method of the same name, hence this->.
    if (makeAtlas) this->makeAtlas();
    return true;
}

bool Font::useAtlas(Atlas atlas) {
    // Checking for a font first matters: with none loaded the hash is 0, which a
    // default-constructed atlas would match.
    if (!hasTrueType() || atlas.fileHash != fileHash_) return false;
    atlas_ = std::move(atlas);
    return true;
}

void Font::makeAtlas() {
    if (!hasTrueType()) return;
    stbtt_fontinfo* info = infoOf(info_);
    float scale = stbtt_ScaleForPixelHeight(info, bakeSize_);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
    atlas_ = Atlas();
    atlas_.fileHash = fileHash_;
    atlas_.ascent = asc * scale;
    atlas_.descent = desc * scale;
    atlas_.lineGap = gap * scale;
    atlas_.distScale = float(kOnEdge) / float(kPadding);

    // The characters that can be drawn: printable ASCII, the upper half of Latin-1, then some
    // punctuation, the euro sign, arrows and symbols. Others show as '?', so new interface text
    // may need an entry here.
    std::vector<uint32_t> cps;
    for (uint32_t c = 32; c < 127; ++c)
        cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c)
        cps.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu,
                       0x2190u, 0x2191u, 0x2192u, 0x2193u, 0x25B6u, 0x25C0u, 0x2605u, 0x2713u})
        cps.push_back(c);

    const int atlasW = atlas_.width = 1024;
    const int atlasH = atlas_.height = 512;
    // Zero is the far outside of the distance field, so the gaps between glyphs read as empty.
    atlas_.pixels.assign(size_t(atlasW) * size_t(atlasH), 0);
    int x = 1, y = 1, rowH = 0;
    for (uint32_t cp : cps) {
        int gi = stbtt_FindGlyphIndex(info, int(cp));
        // Index 0 is the font's missing-glyph box. Leaving such characters out lets glyph() fall
        // back to '?'. The space is kept regardless, since its advance separates words.
        if (gi == 0 && cp != ' ') continue;
        Glyph g;
        g.codepoint = cp;
        g.index = gi;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(info, gi, &adv, &lsb);
        g.advance = adv * scale;
        int w = 0, h = 0, xo = 0, yo = 0;
        unsigned char* sdf =
            stbtt_GetGlyphSDF(info, scale, gi, kPadding, kOnEdge, atlas_.distScale, &w, &h, &xo, &yo);
        // A glyph with no outline, such as the space, gives no bitmap; it is still stored, with
        // zero size and its advance.
        if (sdf) {
            // Glyphs fill rows from left to right with a pixel between them. At x = 1000 a glyph
            // 30 wide would need 1031 of 1024 pixels, so it starts a new row below the tallest
            // glyph of the current one.
            if (x + w + 1 > atlasW) {
                x = 1;
                y += rowH + 1;
                rowH = 0;
            }
            // A glyph that no longer fits in height keeps its zero size: it takes up its advance
            // but draws nothing.
            if (y + h + 1 <= atlasH) {
                for (int j = 0; j < h; ++j)
                    std::memcpy(&atlas_.pixels[size_t(y + j) * size_t(atlasW) + size_t(x)],
                                sdf + size_t(j) * size_t(w), size_t(w));
                g.x = x;
                g.y = y;
                g.w = w;
                g.h = h;
                g.xoff = float(xo);
                g.yoff = float(yo);
                x += w + 1;
                rowH = std::max(rowH, h);
            }
            stbtt_FreeSDF(sdf, nullptr);
        }
        atlas_.glyphs.push_back(g);
    }
    // glyph() does a binary search, so the order by code point must hold.
    std::sort(atlas_.glyphs.begin(), atlas_.glyphs.end(),
              [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
}

const Font::Glyph* Font::glyph(uint32_t cp) const {
    const std::vector<Glyph>& glyphs = atlas_.glyphs;
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), cp,
                               [](const Glyph& g, uint32_t c) { return g.codepoint < c; });
    if (it != glyphs.end() && it->codepoint == cp) return &*it;
    // The fallback recurses at most once, as looking up '?' itself ends in null. Callers see null
    // when the atlas has no '?', as before baking.
    if (cp != '?') return glyph('?');
    return nullptr;
}

float Font::advanceOf(uint32_t cp, uint32_t next, float scale) const {
    const Glyph* g = glyph(cp);
    if (!g) return 0.0f;
    float a = g->advance;
    if (next) {
        const Glyph* n = glyph(next);
        // Kerning comes in font units and is brought to bake pixels before joining the advance. At
        // 20 px the scale is 0.5, so an advance of 24 with kerning of -2 gives 11. A next of 0
        // marks the end of the line.
        if (n)
            a += stbtt_GetGlyphKernAdvance(infoOf(info_), g->index, n->index) *
                 stbtt_ScaleForPixelHeight(infoOf(info_), bakeSize_);
    }
    return a * scale;
}

float Font::measure(std::string_view text, float pixelSize) const {
    if (!hasTrueType()) {
        std::string s = latin1(text);
        return float(stb_easy_font_width(const_cast<char*>(s.c_str()))) * pixelSize / kEasyRow;
    }
    // Line breaks must be split off beforehand, since a newline here would be measured as '?'.
    float scale = pixelSize / bakeSize_;
    auto cps = decodeUtf8(text);
    float w = 0;
    for (size_t i = 0; i < cps.size(); ++i)
        w += advanceOf(cps[i], i + 1 < cps.size() ? cps[i + 1] : 0, scale);
    return w;
}

float Font::lineHeight(float pixelSize) const {
    if (!hasTrueType()) return pixelSize * 1.15f;
    // The descent is negative below the baseline, so subtracting it adds height: 37, -9 and no gap
    // make 46 at the bake size of 40, and 23 at 20 px.
    return (atlas_.ascent - atlas_.descent + atlas_.lineGap) * pixelSize / bakeSize_;
}

std::vector<std::string> Font::wrap(std::string_view text, float pixelSize, float width) const {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets an empty remainder through, so empty text gives one empty line and "a\n" gives
    // "a" and an empty line. The result therefore has at least one entry, which layout() relies
    // on.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        size_t i = 0;
        bool any = false;
        while (i <= para.size()) {
            size_t sp = para.find(' ', i);
            std::string_view word =
                para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // A word wider than the box stays whole on its own line, because an empty line never
            // breaks. A width of zero or less turns wrapping off.
            if (!line.empty() && width > 0 && measure(candidate, pixelSize) > width) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = candidate;
            }
            any = true;
            if (sp == std::string_view::npos) break;
            i = sp + 1;
        }
        if (any || line.empty()) lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

glm::vec2 Font::extent(std::string_view text, float pixelSize, float width) const {
    float widest = 0.0f;
    auto lines = wrap(text, pixelSize, width);
    for (const std::string& l : lines)
        widest = std::max(widest, measure(l, pixelSize));
    return glm::vec2(widest, lineHeight(pixelSize) * float(lines.size()));
}

void Font::layoutLine(const std::string& line, float pixelSize, float x, float baseline,
                      std::vector<GlyphQuad>& out) const {
    if (!hasTrueType()) {
        // stb_easy_font writes quads of 4 vertices (x, y, z, colour), 16 bytes each.
        std::string s = latin1(line);
        // At 64 bytes a quad the buffer holds 1024 quads. It is reused between calls, and being
        // per thread it keeps concurrent layouts apart.
        static thread_local std::vector<char> buf(1 << 16);
        float k = pixelSize / kEasyRow;
        int quads =
            stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buf.data(), int(buf.size()));
        // The pixel font's rows start at its top; put the capitals on the baseline.
        float top = baseline - 8.0f * k;
        for (int q = 0; q < quads; ++q) {
            const float* v = reinterpret_cast<const float*>(buf.data() + size_t(q) * 64);
            // Taking the minimum and maximum of the four corners makes the result independent of
            // their order.
            float x0 = v[0], y0 = v[1], x1 = v[0], y1 = v[1];
            for (int c = 1; c < 4; ++c) {
                const float* p = reinterpret_cast<const float*>(buf.data() + size_t(q) * 64 + size_t(c) * 16);
                x0 = std::min(x0, p[0]);
                y0 = std::min(y0, p[1]);
                x1 = std::max(x1, p[0]);
                y1 = std::max(y1, p[1]);
            }
            out.push_back({x + x0 * k, top + y0 * k, x + x1 * k, top + y1 * k, 0, 0, 0, 0, true});
        }
        return;
    }
    float scale = pixelSize / bakeSize_;
    auto cps = decodeUtf8(line);
    float pen = x;
    for (size_t i = 0; i < cps.size(); ++i) {
        const Glyph* g = glyph(cps[i]);
        if (g && g->w > 0) {
            GlyphQuad q;
            q.x0 = pen + g->xoff * scale;
            q.y0 = baseline + g->yoff * scale;
            q.x1 = q.x0 + g->w * scale;
            q.y1 = q.y0 + g->h * scale;
            q.u0 = float(g->x) / float(atlas_.width);
            q.v0 = float(g->y) / float(atlas_.height);
            q.u1 = float(g->x + g->w) / float(atlas_.width);
            q.v1 = float(g->y + g->h) / float(atlas_.height);
            out.push_back(q);
        }
        // The pen moves even when nothing was drawn, which is how spaces take up room.
        pen += advanceOf(cps[i], i + 1 < cps.size() ? cps[i + 1] : 0, scale);
    }
}

std::vector<GlyphQuad> Font::layout(std::string_view text, float pixelSize, float bx, float by, float bw,
                                    float bh, TextAlign align) const {
    std::vector<GlyphQuad> out;
    if (text.empty() || pixelSize <= 0) return out;
    auto lines = wrap(text, pixelSize, bw);
    float lh = lineHeight(pixelSize);
    float asc = hasTrueType() ? atlas_.ascent * pixelSize / bakeSize_ : pixelSize * 0.9f;
    float desc = hasTrueType() ? -atlas_.descent * pixelSize / bakeSize_ : pixelSize * 0.25f;
    // Height from the top of the first line to the bottom of the last. Two lines with line height
    // 23, ascent 18.5 and descent 4.5 make 46; in a box 100 high at 0 the baselines fall at 45.5
    // and 68.5.
    float block = float(lines.size() - 1) * lh + asc + desc;
    float baseline = by + (bh - block) * 0.5f + asc;
    for (auto& l : lines) {
        float w = measure(l, pixelSize);
        float x = align == TextAlign::Left    ? bx
                  : align == TextAlign::Right ? bx + bw - w
                                              : bx + (bw - w) * 0.5f;
        layoutLine(l, pixelSize, x, baseline, out);
        baseline += lh;
    }
    return out;
}

void Font::drawInto(RgbaImage& img, std::string_view text, glm::vec2 centre, float pixelSize,
                    glm::vec4 colour, float squeeze) const {
    if (!hasTrueType()) return;
    float w = measure(text, pixelSize) * squeeze;
    float lh = pixelSize;
    // The box is wide enough that wrapping shouldn't occur, and left alignment starts the quads at
    // 0, so the shift by half the squeezed width below centres them.
    auto quads = layout(text, pixelSize, 0, 0, 1e6f, lh, TextAlign::Left);
    float scale = pixelSize / bakeSize_;
    for (const GlyphQuad& q : quads) {
        // Sample the distance field over the glyph's rectangle.
        float gx0 = centre.x - w * 0.5f + q.x0 * squeeze, gx1 = centre.x - w * 0.5f + q.x1 * squeeze;
        float gy0 = centre.y - lh * 0.5f + q.y0, gy1 = centre.y - lh * 0.5f + q.y1;
        for (int y = int(std::floor(gy0)); y < int(std::ceil(gy1)); ++y)
            for (int x = int(std::floor(gx0)); x < int(std::ceil(gx1)); ++x) {
                float u = (float(x) + 0.5f - gx0) / (gx1 - gx0), v = (float(y) + 0.5f - gy0) / (gy1 - gy0);
                // Rounding the bounds outwards brings in pixels whose centres lie outside the
                // glyph's rectangle; they are skipped.
                if (u < 0 || u > 1 || v < 0 || v > 1) continue;
                // At u = 1 the index lands one past the glyph, which at the atlas border would be
                // out of range.
                int ax = std::clamp(int(q.u0 * atlas_.width + u * (q.u1 - q.u0) * atlas_.width), 0,
                                    atlas_.width - 1);
                int ay = std::clamp(int(q.v0 * atlas_.height + v * (q.v1 - q.v0) * atlas_.height), 0,
                                    atlas_.height - 1);
                float d = (float(atlas_.pixels[size_t(ay) * size_t(atlas_.width) + size_t(ax)]) - kOnEdge) /
                          atlas_.distScale; // bake px
                // Distance in output pixels becomes a one-pixel soft edge: 0.5 on the outline,
                // full half a pixel inside. At 20 px, half a bake pixel inside gives 0.5 + 0.5 *
                // 0.5 = 0.75.
                float cover = std::clamp(0.5f + d * scale, 0.0f, 1.0f);
                if (cover > 0) img.blend(x, y, {glm::vec3(colour), colour.w * cover});
            }
    }
}

} // namespace hr::desktop
