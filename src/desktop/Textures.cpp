/*
 * Paints the surface textures and the sprite atlas on the CPU. Surface painters are mostly
 * functions of u and v in 0..1 that paint() samples, built on hashed lattice noise that wraps at
 * the edges, so nothing differs from run to run. Sprite looks build a shape from signed distances
 * (negative inside), turn it into alpha with coverage(), and drawCell() writes them into their
 * atlas rectangles. Pixels are stored through RgbaImage::set(), which clamps and rounds to bytes,
 * while mipChain() averages the bytes directly.
 */
#include "desktop/Textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace hr::desktop {

namespace {

constexpr float kTwoPi = 6.28318530718f;

uint32_t hash2(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps on overflow by definition, and the casts make negative coordinates
    // fine too.
    uint32_t h =
        static_cast<uint32_t>(x) * 0x8da6b343U ^ static_cast<uint32_t>(y) * 0xd8163841U ^ seed * 0xcb1ab31fU;
    // The shifts carry high bits down into the low ones, which multiplication alone never does.
    h ^= h >> 13;
    h *= 0x5bd1e995U;
    h ^= h >> 15;
    return h;
}

// Keeps the top 24 bits, as many as a float holds exactly, so the result is at least 0 and always
// below 1.
float rnd(int x, int y, uint32_t seed) {
    return float(hash2(x, y, seed) >> 8) / float(1u << 24);
}

// The slope is 0 at t = 0 and t = 1, so neighbouring noise cells join without a crease.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// Value noise on a lattice of `px` by `py` cells per texture, wrapping so the texture tiles.
float noise2(float u, float v, int px, int py, uint32_t seed) {
    float x = u * float(px), y = v * float(py);
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = smooth(x - float(x0)), fy = smooth(y - float(y0));
    auto at = [&](int i, int j) {
        // The second modulo brings negative indices into range: with px = 4, i = -1 gives 3 and i
        // = 4 gives 0, so the right edge blends into the left edge's values.
        int wi = ((i % px) + px) % px, wj = ((j % py) + py) % py;
        return rnd(wi, wj, seed);
    };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float noise(float u, float v, int period, uint32_t seed) {
    return noise2(u, v, period, period, seed);
}

// Adds octaves, each with twice the cells and half the weight of the one before. Dividing by the
// total weight (0.9375 for four) brings the sum back to 0..1. Periods stay whole numbers, so the
// sum tiles, and each octave has its own seed so that their lattices differ.
float fbm(float u, float v, int basePeriod, uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    int p = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise(u, v, p, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= 0.5f;
        p *= 2;
    }
    return sum / norm;
}

glm::vec4 grey(float l, glm::vec3 hue = glm::vec3(1.0f)) {
    glm::vec3 c = glm::clamp(hue * l, glm::vec3(0.0f), glm::vec3(1.0f));
    return {c, 1.0f};
}

// Samples at pixel centres: at size 256, u runs from 0.5/256 to 255.5/256, so the step across the
// tiling edge is the same as between any two neighbours.
RgbaImage paint(int size, const std::function<glm::vec4(float, float)>& f) {
    RgbaImage img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.set(x, y, f((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size)));
    return img;
}

RgbaImage grass(int n) {
    return paint(n, [](float u, float v) {
        float l = 0.74f + 0.26f * fbm(u, v, 4, 11);
        // Blades: fine streaks running up the texture.
        float blades = noise2(u, v, 96, 24, 12);
        // Centred on 0, so the blades shift the lightness by at most 0.08 either way.
        l += 0.16f * (blades - 0.5f);
        float clumps = fbm(u, v, 8, 13, 2);
        glm::vec3 hue = glm::mix(glm::vec3(1.05f, 1.02f, 0.8f), glm::vec3(0.92f, 1.03f, 0.95f), clumps);
        return grey(l, hue);
    });
}

// The furrows' sine makes nine whole turns across u and the noise bending it wraps, so the edges
// meet; a fractional count would leave a seam.
RgbaImage dirt(int n) {
    return paint(n, [](float u, float v) {
        float l = 0.76f + 0.24f * fbm(u, v, 4, 21);
        float grit = noise(u, v, 64, 22);
        // Only the noise's upper tail lightens, on a ramp from 0 at 0.78 to 0.14 at 1, so light
        // grit has soft rims; the dark pits below are a plain step.
        if (grit > 0.78f) l += 0.14f * (grit - 0.78f) / 0.22f;
        if (grit < 0.12f) l -= 0.12f;
        // Hoof-churned furrows along the track.
        l -= 0.05f * std::max(0.0f, std::sin(kTwoPi * (u * 9.0f + 0.6f * fbm(u, v, 4, 23))));
        return grey(l, {1.03f, 0.98f, 0.92f});
    });
}

RgbaImage water(int n) {
    return paint(n, [](float u, float v) {
        float w1 = fbm(u, v, 4, 31), w2 = fbm(u, v, 4, 32);
        float a = 0.5f + 0.5f * std::sin(kTwoPi * (3.0f * u + 1.5f * w1));
        float b = 0.5f + 0.5f * std::sin(kTwoPi * (3.0f * v + 1.5f * w2));
        // The product peaks where both waves crest, and the cube narrows the peaks to bright
        // spots: 0.9 becomes 0.73 but 0.5 only 0.125.
        float caustic = std::pow(std::max(a * b, 0.0f), 3.0f);
        float l = 0.72f + 0.18f * fbm(u, v, 8, 33) + 0.3f * caustic;
        return grey(std::min(l, 1.0f), {0.93f, 0.98f, 1.05f});
    });
}

RgbaImage wood(int n) {
    return paint(n, [](float u, float v) {
        int row = int(std::floor(v * 4.0f));
        // The hash takes only the row, 0 to 3, so a whole board shares one shade.
        float rowShade = 0.9f + 0.16f * rnd(row, 0, 41);
        float grain = 0.5f + 0.5f * std::sin(kTwoPi * (v * 24.0f + 2.0f * fbm(u, v, 2, 42)));
        float l = rowShade * (0.8f + 0.12f * grain + 0.1f * noise2(u, v, 8, 32, 43));
        float inRow = v * 4.0f - float(row);
        // Darkens 3% of the board's height along both long sides. At size 256 a board is 64 pixels
        // high, and two pixels from each neighbour make a seam of four.
        if (inRow < 0.03f || inRow > 0.97f) l *= 0.55f; // seams between boards
        return grey(l, {1.06f, 0.97f, 0.86f});
    });
}

// Cellular noise: each cell holds one jittered point, and a pixel belongs to the stone whose point
// is nearest. Where the nearest and second nearest are equally far, two stones meet, and the
// mortar goes there.
RgbaImage stone(int n) {
    return paint(n, [](float u, float v) {
        const int cells = 5;
        float x = u * cells, y = v * cells;
        int cx = int(std::floor(x)), cy = int(std::floor(y));
        float f1 = 1e9f, f2 = 1e9f;
        int best = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                int gx = cx + i, gy = cy + j;
                // The hash uses the wrapped cell but the position the unwrapped one, so a point
                // beyond the edge is its twin from the opposite side shifted by one texture, and
                // stones run across the edge unbroken.
                int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
                float px = float(gx) + 0.2f + 0.6f * rnd(wx, wy, 51),
                      py = float(gy) + 0.2f + 0.6f * rnd(wx, wy, 52);
                float d = std::hypot(px - x, py - y);
                if (d < f1) {
                    // The former nearest has to move down to second place before it is
                    // overwritten.
                    f2 = f1;
                    f1 = d;
                    // One number per stone for its shade; wy is below 5, so no two cells share
                    // one.
                    best = wx * 31 + wy;
                } else if (d < f2) {
                    f2 = d;
                }
            }
        float l = 0.72f + 0.2f * rnd(best, 0, 53) + 0.12f * (fbm(u, v, 8, 54) - 0.5f);
        float edge = f2 - f1;
        // Falls linearly from full lightness at 0.06 to half at the border: an edge of 0.03 gives
        // 0.75.
        if (edge < 0.06f) l *= 0.5f + 0.5f * edge / 0.06f; // mortar
        return grey(l);
    });
}

// A finish banner: chequered bands top and bottom, a white field between; the desktop writes the
// word on it with the game's font.
RgbaImage banner() {
    // Fixed at 8:1; the size passed to makeSurfaceTexture() does not reach it.
    RgbaImage img(1024, 128);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            bool band = y < 24 || y >= 104;
            glm::vec4 c(1.0f);
            if (band) c = ((x / 24 + y / 12) % 2) ? glm::vec4(0.08f, 0.08f, 0.08f, 1) : glm::vec4(1.0f);
            img.set(x, y, c);
        }
    return img;
}

// ---- sprite shapes -----------------------------------------------------------------------------

float sdRoundRect(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float r) {
    // Measures against a box shrunk by r and takes r off at the end, which rounds the corners;
    // `half` therefore includes the rounding. The max term counts outside the shrunk box, the min
    // term inside it.
    glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(r);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float sdCapsule(glm::vec2 p, glm::vec2 a, glm::vec2 b, float r) {
    glm::vec2 pa = p - a, ba = b - a;
    // The nearest place along the segment, held to its ends, which makes the round caps. a and b
    // must differ, or this divides zero by zero.
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

float sdEllipse(glm::vec2 p, glm::vec2 c, glm::vec2 r) {
    // Scaled circle: good enough for a silhouette.
    glm::vec2 q = (p - c) / r;
    // Exact along the shorter radius but too small along the longer one, so the soft edge comes
    // out wider there.
    return (glm::length(q) - 1.0f) * std::min(r.x, r.y);
}

// Antialiases an edge: 1 from half a pixel inside, 0.5 on the edge, 0 from half a pixel outside.
float coverage(float d, float pixel) {
    return std::clamp(0.5f - d / pixel, 0.0f, 1.0f);
}

using Shader = std::function<glm::vec4(glm::vec2 /*0..1, y down*/, float /*one pixel in those units*/)>;

void drawCell(RgbaImage& img, const Sprite& s, const Shader& f) {
    // One pixel as a fraction of the longer side; along the shorter side of an oblong cell a pixel
    // is a larger fraction.
    float px = 1.0f / float(std::max(s.w, s.h));
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            glm::vec2 p((float(x) + 0.5f) / float(s.w), (float(y) + 0.5f) / float(s.h));
            img.set(s.x + x, s.y + y, f(p, px));
        }
}

glm::vec4 buttonLook(glm::vec2 p, float px) {
    // The shape stops one pixel short of the cell, so the outermost pixels get alpha 0. The corner
    // radius, 0.28 of 64 or about 18 pixels, has to stay within the 22-pixel border given in
    // buildSpriteAtlas(), or stretching would distort the corners.
    float d = sdRoundRect(p, {0.5f, 0.5f}, {0.5f - px, 0.5f - px}, 0.28f);
    float a = coverage(d, px);
    // Lit from above: bright top, a light rim along the upper edge, a darker lower lip.
    float l = 1.0f - 0.2f * p.y;
    if (d > -0.06f && p.y < 0.5f) l = std::min(1.0f, l + 0.08f);
    if (p.y > 0.86f) l *= 0.82f;
    return {l, l, l, a};
}

glm::vec4 panelLook(glm::vec2 p, float px) {
    float d = sdRoundRect(p, {0.5f, 0.5f}, {0.5f - px, 0.5f - px}, 0.25f);
    float a = coverage(d, px);
    float l = 0.94f - 0.08f * p.y;
    if (d > -0.05f) l = 1.0f; // a faint lighter rim
    return {l, l, l, a};
}

glm::vec4 barLook(glm::vec2 p, float px) {
    // The cell is twice as wide as it is tall; work in its own proportions.
    glm::vec2 q(p.x * 2.0f, p.y);
    // A radius equal to the half height makes both ends full semicircles.
    float d = sdRoundRect(q, {1.0f, 0.5f}, {1.0f - px, 0.5f - px}, 0.5f - px);
    float l = 1.0f - 0.22f * p.y;
    if (p.y < 0.3f) l = std::min(1.0f, l + 0.06f);
    return {l, l, l, coverage(d, px)};
}

glm::vec4 lockLook(glm::vec2 p, float px) {
    float body = sdRoundRect(p, {0.5f, 0.66f}, {0.3f, 0.22f}, 0.06f);
    // Shackle: the upper half of a ring, with straight legs down into the body.
    glm::vec2 c(0.5f, 0.4f);
    // Distance to a circle of radius 0.17, thickened by 0.05 to each side. Below the centre the
    // legs, 0.17 to the left and right, take over from the ring without a step.
    float ring = std::abs(glm::length(p - c) - 0.17f) - 0.05f;
    if (p.y > c.y)
        ring = std::min(sdCapsule(p, {0.33f, 0.4f}, {0.33f, 0.5f}, 0.05f),
                        sdCapsule(p, {0.67f, 0.4f}, {0.67f, 0.5f}, 0.05f));
    float shape = std::min(body, ring);
    float hole = std::min(glm::length(p - glm::vec2(0.5f, 0.62f)) - 0.06f,
                          sdCapsule(p, {0.5f, 0.62f}, {0.5f, 0.76f}, 0.025f));
    // Multiplying by one minus the keyhole's coverage cuts it out with a soft edge.
    float a = coverage(shape, px) * (1.0f - coverage(hole, px));
    float l = p.y > 0.44f ? 1.0f - 0.25f * (p.y - 0.44f) : 0.9f;
    return {l, l, l, a};
}

glm::vec4 glowLook(glm::vec2 p, float) {
    float r = glm::length(p - glm::vec2(0.5f)) * 2.0f;
    float a = std::clamp(1.0f - r, 0.0f, 1.0f);
    // Squaring lets the fade arrive at 0 with no slope, so the glow shows no rim.
    return {1, 1, 1, a * a};
}

glm::vec4 circleLook(glm::vec2 p, float px) {
    return {1, 1, 1, coverage(glm::length(p - glm::vec2(0.5f)) - 0.5f + px, px)};
}

glm::vec4 coinLook(glm::vec2 p, float px) {
    float r = glm::length(p - glm::vec2(0.5f));
    float a = coverage(r - 0.5f + px, px);
    float l = 1.0f;
    if (r > 0.4f)
        l = 0.78f; // milled rim
    else if (r > 0.36f)
        l = 0.62f; // groove inside the rim
    else
        l = 0.95f - 0.2f * (p.y - 0.5f) + 0.05f; // face, lit from above
    // A raised star on the face.
    glm::vec2 q = p - glm::vec2(0.5f);
    float ang = std::atan2(q.y, q.x);
    // A five-lobed outline whose radius swings between 0.2 and 0.048. The added quarter turn puts
    // a lobe straight up: there ang is -90 degrees, and 5 * -90 + 90 = -360, where the cosine is
    // 1.
    float star = 0.2f * (0.62f + 0.38f * std::cos(5.0f * ang + 1.5708f));
    if (r < star) l = 0.75f;
    return {l, l, l, a};
}

glm::vec4 tagLook(glm::vec2 p, float px) {
    // A price tag pointing left with a punched hole; the cell is twice as wide as tall.
    glm::vec2 q(p.x * 2.0f, p.y);
    float rect = sdRoundRect(q, {1.15f, 0.5f}, {0.82f, 0.45f}, 0.12f);
    // The point: distance to a wedge from x = 0.05 to 0.4.
    float wedge = std::max(std::abs(q.y - 0.5f) - (q.x - 0.05f) * 1.3f, 0.05f - q.x);
    // Ends the wedge at 0.5, past the rectangle's left side at 0.33, so the two overlap and leave
    // no gap.
    wedge = std::max(wedge, q.x - 0.5f);
    float shape = std::min(rect, wedge);
    float hole = glm::length(q - glm::vec2(0.42f, 0.5f)) - 0.08f;
    // q is in units of the cell's height, 48 pixels, while px is 1/96, so one pixel is px * 2.
    float a = coverage(shape, px * 2.0f) * (1.0f - coverage(hole, px * 2.0f));
    return {1, 1, 1, a};
}

glm::vec4 horseLook(glm::vec2 p, float px) {
    // A horse in profile, facing right, cell 4:3.
    glm::vec2 q(p.x * 4.0f / 3.0f, p.y);
    // Takes a fraction of the cell's width to units of its height, in which circles stay round.
    auto sx = [](float x) { return x * 4.0f / 3.0f; };
    // The smaller of two signed distances joins two shapes: trunk, chest and hindquarters first,
    // then neck, head and ear, then the four legs.
    float d = sdEllipse(q, {sx(0.5f), 0.44f}, {sx(0.25f), 0.13f});
    d = std::min(d, glm::length(q - glm::vec2(sx(0.7f), 0.44f)) - 0.125f);
    d = std::min(d, glm::length(q - glm::vec2(sx(0.31f), 0.42f)) - 0.13f);
    d = std::min(d, sdCapsule(q, {sx(0.71f), 0.4f}, {sx(0.82f), 0.19f}, 0.075f));
    d = std::min(d, sdCapsule(q, {sx(0.83f), 0.17f}, {sx(0.95f), 0.3f}, 0.052f));
    d = std::min(d, sdCapsule(q, {sx(0.8f), 0.15f}, {sx(0.79f), 0.07f}, 0.018f));
    d = std::min(d, sdCapsule(q, {sx(0.7f), 0.52f}, {sx(0.73f), 0.9f}, 0.03f));
    d = std::min(d, sdCapsule(q, {sx(0.63f), 0.52f}, {sx(0.6f), 0.9f}, 0.03f));
    d = std::min(d, sdCapsule(q, {sx(0.34f), 0.5f}, {sx(0.31f), 0.9f}, 0.034f));
    d = std::min(d, sdCapsule(q, {sx(0.26f), 0.5f}, {sx(0.22f), 0.9f}, 0.034f));
    // Tail and mane stay out of d so they can be darkened below; the tail still adds to the
    // outline, the mane only shades.
    float tail = sdCapsule(q, {sx(0.2f), 0.36f}, {sx(0.12f), 0.62f}, 0.035f);
    float mane = sdCapsule(q, {sx(0.69f), 0.33f}, {sx(0.79f), 0.15f}, 0.03f);
    float a = coverage(std::min(d, tail), px);
    // Shaded for form; mane, tail and hooves darker.
    float l = 1.0f - 0.25f * std::clamp((p.y - 0.3f) / 0.3f, 0.0f, 1.0f);
    if (tail < 0.0f || (mane < 0.0f && q.x < sx(0.8f) && p.y < 0.36f)) l = 0.45f;
    if (p.y > 0.86f) l = 0.35f;
    return {l, l, l, a};
}

} // namespace

// Does no bounds check, so x and y must lie inside the image. Channels are clamped and rounded to
// the nearest byte: 0.5 is stored as 128.
void RgbaImage::set(int x, int y, glm::vec4 c) {
    uint8_t* p = at(x, y);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
}

glm::vec4 RgbaImage::get(int x, int y) const {
    const uint8_t* p = at(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void RgbaImage::blend(int x, int y, glm::vec4 c) {
    // Pixels outside are skipped, so a drawing may run over the edge.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    glm::vec4 d = get(x, y);
    float a = c.w + d.w * (1.0f - c.w);
    // Colours are stored without alpha multiplied in, so the weighted sum is divided by the new
    // alpha: white at 0.5 over a clear pixel stays white at 0.5. Two clear pixels give a = 0,
    // which must not be divided by.
    glm::vec3 rgb = a > 0 ? (glm::vec3(c) * c.w + glm::vec3(d) * d.w * (1.0f - c.w)) / a : glm::vec3(0.0f);
    set(x, y, {rgb, a});
}

// Keep this list in step with makeSurfaceTexture(), which paints any other name plain white.
bool isSurfaceTexture(std::string_view n) {
    return n == "grass" || n == "dirt" || n == "water" || n == "wood" || n == "stone" || n == "banner";
}

bool tilesByMetre(std::string_view name) {
    return name != "banner";
}

RgbaImage makeSurfaceTexture(std::string_view name, int size) {
    if (name == "grass") return grass(size);
    if (name == "dirt") return dirt(size);
    if (name == "water") return water(size);
    if (name == "wood") return wood(size);
    if (name == "stone") return stone(size);
    if (name == "banner") return banner();
    RgbaImage white(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            white.set(x, y, glm::vec4(1.0f));
    return white;
}

std::vector<RgbaImage> mipChain(RgbaImage base) {
    std::vector<RgbaImage> levels;
    levels.push_back(std::move(base));
    // Runs until both sides are 1, the shorter waiting there: the 1024 by 128 banner gives 11
    // levels.
    while (levels.back().width > 1 || levels.back().height > 1) {
        // Refers into the vector, so it must not be used after the push_back below, which may move
        // the storage.
        const RgbaImage& up = levels.back();
        RgbaImage down(std::max(1, up.width / 2), std::max(1, up.height / 2));
        for (int y = 0; y < down.height; ++y)
            for (int x = 0; x < down.width; ++x) {
                // An odd last row or column folds into its neighbour's average.
                int x0 = std::min(2 * x, up.width - 1), x1 = std::min(2 * x + 1, up.width - 1);
                int y0 = std::min(2 * y, up.height - 1), y1 = std::min(2 * y + 1, up.height - 1);
                for (int c = 0; c < 4; ++c) {
                    int sum = up.at(x0, y0)[c] + up.at(x1, y0)[c] + up.at(x0, y1)[c] + up.at(x1, y1)[c];
                    // Adding 2 rounds to nearest; the largest sum, 1020, gives 255, so the byte
                    // cannot overflow.
                    down.at(x, y)[c] = uint8_t((sum + 2) / 4);
                }
            }
        levels.push_back(std::move(down));
    }
    return levels;
}

const Sprite& SpriteAtlas::find(std::string_view name) const {
    auto it = sprites.find(name);
    if (it != sprites.end()) return it->second;
    // Relies on the "white" entry that buildSpriteAtlas() adds; an atlas filled in any other way
    // needs one too.
    return sprites.find("white")->second;
}

SpriteAtlas buildSpriteAtlas() {
    struct Def {
        const char* name;
        int w, h, border;
        bool keepAspect;
        glm::vec4 (*look)(glm::vec2, float);
    };
    static const Def defs[] = {
        {"button", 64, 64, 22, false, buttonLook}, {"panel", 64, 64, 20, false, panelLook},
        {"bar", 64, 32, 15, false, barLook},       {"lock", 64, 64, 0, true, lockLook},
        {"glow", 64, 64, 0, false, glowLook},      {"circle", 64, 64, 0, true, circleLook},
        {"coin", 64, 64, 0, true, coinLook},       {"tag", 96, 48, 0, false, tagLook},
        {"horse", 128, 96, 0, true, horseLook},
    };
    SpriteAtlas atlas;
    atlas.image = RgbaImage(512, 256);
    // Clear pixels between sprites keep linear filtering from picking up a neighbour.
    const int pad = 3;
    int x = pad, y = pad, rowH = 0;
    for (const Def& d : defs) {
        // Fills rows from left to right. After the coin x is 472, and the tag would need 571 of
        // 512, so it starts a row at y = 70. The height is not checked: a new sprite must still
        // end within 256 (the horse ends at 166).
        if (x + d.w + pad > atlas.image.width) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        Sprite s{x, y, d.w, d.h, d.border, d.keepAspect};
        drawCell(atlas.image, s, d.look);
        atlas.sprites[d.name] = s;
        x += d.w + pad;
        rowH = std::max(rowH, d.h);
    }
    // A plain white block for images without a sprite (and for solid shapes); sampled in its middle.
    if (x + 8 + pad > atlas.image.width) {
        x = pad;
        y += rowH + pad;
    }
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            atlas.image.set(x + i, y + j, glm::vec4(1.0f));
    // Names only the inner 4 by 4 of the 8 by 8 block, so filtering at its edge still reads white.
    atlas.sprites["white"] = Sprite{x + 2, y + 2, 4, 4, 0, false};
    return atlas;
}

} // namespace hr::desktop
