/*
 * Packs the start-up pictures into one binary file and restores them, drawing them from code when
 * the file cannot be used. encodeGameArt writes a payload through Writer and puts magic, size and
 * hash in front; decodeGameArt checks those first, then walks the payload with one Reader in the
 * same field order. Fields carry no tags, so writer and reader must change together. loadGameArt
 * ties the two paths together: it tries the file, checks it against the current font, and falls
 * back to makeGameArt with a note saying why.
 */
#include "desktop/BakedArt.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <type_traits>

namespace hr::desktop {

namespace {

constexpr char kMagic[8] = {'H', 'R', 'A', 'R', 'T', '\n', 0, 1};
// Raised whenever the layout of the file changes; an older file is then made again at start.
constexpr uint32_t kVersion = 1;
// With both sides held to this, an RGBA picture takes at most 8192 * 8192 * 4 = 268,435,456 bytes,
// so the size products in the readers cannot overflow.
constexpr int kMaxSide = 8192;
// 24 bytes in all. The version is not among them: it is the first field of the payload, so the
// hash covers it too.
constexpr size_t kHeader = sizeof kMagic + 8 + 8; // magic, payload size, payload hash

// FNV-1a over 8-byte words (then the tail byte by byte): fast enough for a few MiB at start.
uint64_t hashPayload(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        // Copied rather than read through a cast pointer, because p need not be aligned for a
        // 64-bit load. A payload of 20 bytes gives two words here and four single bytes in the
        // tail loop.
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    // Multiplying carries changes only towards the high bits; this last shift brings them back
    // down into the low ones.
    return h ^ (h >> 29);
}

// Appends raw values with no padding or alignment between them, in the byte order of the machine
// that runs it.
class Writer {
public:
    std::vector<uint8_t> bytes;
    template <class T> void put(T v) {
        // The bytes in the file are the object's own, so the type passed in fixes the field's
        // width. Callers therefore cast to int32_t, uint32_t and the like, and Reader must ask for
        // the same types.
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
    // The length goes first and no terminator follows: "grass" takes 4 + 5 = 9 bytes.
    void putString(const std::string& s) {
        put(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void putBytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
};

// Reads with bounds checks; the first failure is kept with the byte it happened at.
class Reader {
public:
    // Holds a reference, so the vector must outlive the reader. `from` must not lie past the end:
    // the bounds checks subtract at_ from the size and would wrap around.
    Reader(const std::vector<uint8_t>& b, size_t from) : b_(b), at_(from) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    size_t at() const { return at_; }
    void fail(const std::string& what) {
        // Later faults are usually consequences of the first, so they are dropped. After a fault
        // the reads return before moving at_.
        if (ok()) error_ = "byte " + std::to_string(at_) + ": " + what;
    }
    template <class T> T get(const char* what) {
        T v{};
        // A failed reader hands out zeros, which lets callers read a whole record and test ok()
        // once afterwards.
        if (!ok()) return v;
        if (b_.size() - at_ < sizeof v) {
            fail(std::string("the file ends inside ") + what);
            return v;
        }
        std::memcpy(&v, b_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    int side(const char* what) {
        int v = get<int32_t>(what);
        if (ok() && (v < 0 || v > kMaxSide))
            fail(std::string(what) + " " + std::to_string(v) + " is out of range");
        // Zero after a fault, so a caller that multiplies the sides asks for no bytes.
        return ok() ? v : 0;
    }
    std::string getString(const char* what) {
        uint32_t n = get<uint32_t>(what);
        // Checked before getBytes, so a wrong length is reported as such and no long name is
        // copied.
        if (ok() && n > 256) fail(std::string(what) + " is " + std::to_string(n) + " bytes long");
        std::vector<uint8_t> raw = getBytes(ok() ? n : 0, what);
        return std::string(raw.begin(), raw.end());
    }
    std::vector<uint8_t> getBytes(size_t n, const char* what) {
        if (!ok()) return {};
        // Compared before the vector is made: a size larger than what remains fails without
        // allocating for it.
        if (b_.size() - at_ < n) {
            fail(std::string("the file ends inside ") + what);
            return {};
        }
        std::vector<uint8_t> v(b_.begin() + std::ptrdiff_t(at_), b_.begin() + std::ptrdiff_t(at_ + n));
        at_ += n;
        return v;
    }

private:
    const std::vector<uint8_t>& b_;
    size_t at_;
    std::string error_;
};

void putImage(Writer& w, const RgbaImage& img) {
    w.put(int32_t(img.width));
    w.put(int32_t(img.height));
    w.putBytes(img.pixels);
}

RgbaImage getImage(Reader& r, const char* what) {
    RgbaImage img;
    img.width = r.side(what);
    img.height = r.side(what);
    img.pixels = r.getBytes(size_t(img.width) * size_t(img.height) * 4, what);
    // Drops sides already read when the pixels are missing, so width and height never describe
    // pixels that are not there.
    if (!r.ok()) img = RgbaImage();
    return img;
}

} // namespace

GameArt makeGameArt(const Font& font) {
    GameArt art;
    art.font = font.atlasData();
    for (const char* name : {"grass", "dirt", "water", "wood", "stone", "banner"}) {
        RgbaImage img = makeSurfaceTexture(name);
        // Lettered before the flip and before mipChain, so the word is turned with the picture and
        // appears in the smaller levels as well.
        if (std::string_view(name) == "banner")
            font.drawInto(img, "FINISH", {img.width * 0.5f, img.height * 0.5f + 4.0f}, 76.0f,
                          {0.8f, 0.08f, 0.06f, 1.0f}, 0.62f);
        // Texture coordinates run up the faces (v = 0 at the bottom); pictures are drawn top row first.
        RgbaImage flipped(img.width, img.height);
        for (int y = 0; y < img.height; ++y)
            std::copy_n(img.at(0, img.height - 1 - y), size_t(img.width) * 4, flipped.at(0, y));
        art.surfaces.emplace_back(name, mipChain(std::move(flipped)));
    }
    art.sprites = buildSpriteAtlas();
    return art;
}

std::vector<uint8_t> encodeGameArt(const GameArt& art) {
    Writer w;
    w.put(kVersion);
    const Font::Atlas& f = art.font;
    w.put(f.fileHash);
    w.put(f.ascent);
    w.put(f.descent);
    w.put(f.lineGap);
    w.put(f.distScale);
    w.put(int32_t(f.width));
    w.put(int32_t(f.height));
    // No byte count is stored: the reader works it out as width * height, one byte per pixel here
    // against four in putImage. The pixel vector must have exactly that size, or all that follows
    // is read from the wrong place.
    w.putBytes(f.pixels);
    w.put(uint32_t(f.glyphs.size()));
    for (const Font::Glyph& g : f.glyphs) {
        w.put(g.codepoint);
        for (int v : {g.x, g.y, g.w, g.h, g.index})
            w.put(int32_t(v));
        for (float v : {g.xoff, g.yoff, g.advance})
            w.put(v);
    }
    w.put(uint32_t(art.surfaces.size()));
    for (const auto& [name, levels] : art.surfaces) {
        w.putString(name);
        w.put(uint32_t(levels.size()));
        for (const RgbaImage& img : levels)
            putImage(w, img);
    }
    putImage(w, art.sprites.image);
    w.put(uint32_t(art.sprites.sprites.size()));
    for (const auto& [name, s] : art.sprites.sprites) {
        w.putString(name);
        for (int v : {s.x, s.y, s.w, s.h, s.border})
            w.put(int32_t(v));
        w.put(uint8_t(s.keepAspect ? 1 : 0));
    }

    // The payload is finished by now, as the header needs its size and hash.
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    Writer head;
    head.put(uint64_t(w.bytes.size()));
    head.put(hashPayload(w.bytes.data(), w.bytes.size()));
    out.insert(out.end(), head.bytes.begin(), head.bytes.end());
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

namespace {

// The font's metrics, atlas and glyphs; false with `error` set when a glyph is out of place.
bool readFont(Reader& r, Font::Atlas& f, std::string& error) {
    f.fileHash = r.get<uint64_t>("the font");
    f.ascent = r.get<float>("the font");
    f.descent = r.get<float>("the font");
    f.lineGap = r.get<float>("the font");
    f.distScale = r.get<float>("the font");
    f.width = r.side("the font atlas width");
    f.height = r.side("the font atlas height");
    f.pixels = r.getBytes(size_t(f.width) * size_t(f.height), "the font atlas");
    uint32_t glyphs = r.get<uint32_t>("the glyph count");
    if (r.ok() && glyphs > 65536) r.fail(std::to_string(glyphs) + " glyphs");
    for (uint32_t i = 0; r.ok() && i < glyphs; ++i) {
        // Kept so that a misplaced glyph is reported at its first byte, not at the end of its
        // record.
        size_t start = r.at();
        Font::Glyph g;
        g.codepoint = r.get<uint32_t>("a glyph");
        g.x = r.get<int32_t>("a glyph");
        g.y = r.get<int32_t>("a glyph");
        g.w = r.get<int32_t>("a glyph");
        g.h = r.get<int32_t>("a glyph");
        g.index = r.get<int32_t>("a glyph");
        g.xoff = r.get<float>("a glyph");
        g.yoff = r.get<float>("a glyph");
        g.advance = r.get<float>("a glyph");
        if (r.ok() &&
            (g.x < 0 || g.y < 0 || g.w < 0 || g.h < 0 || g.x + g.w > f.width || g.y + g.h > f.height))
            error = "byte " + std::to_string(start) + ": glyph " + std::to_string(g.codepoint) +
                    " lies outside the atlas";
        // Codepoints must rise strictly, so a repeated one is refused too: after 65, both 65 and
        // 64 fail.
        if (r.ok() && !f.glyphs.empty() && f.glyphs.back().codepoint >= g.codepoint)
            error = "byte " + std::to_string(start) + ": glyphs out of order";
        // The text itself is the flag, so `error` has to be empty when decoding starts, as it is
        // in loadGameArt.
        if (!error.empty()) return false;
        f.glyphs.push_back(g);
    }
    // Also reached after a fault in the reader, which ended the loop early; decodeGameArt finds
    // that one through r.ok().
    return true;
}

// The textures, each with its whole chain of levels; a fault is left in the reader.
void readSurfaces(Reader& r, std::vector<std::pair<std::string, std::vector<RgbaImage>>>& out) {
    uint32_t surfaces = r.get<uint32_t>("the texture count");
    if (r.ok() && surfaces > 64) r.fail(std::to_string(surfaces) + " textures");
    for (uint32_t i = 0; r.ok() && i < surfaces; ++i) {
        std::string name = r.getString("a texture name");
        uint32_t count = r.get<uint32_t>("a texture");
        // Enough for the largest side allowed: 8192 halves 13 times to reach 1, which makes 14
        // levels.
        if (r.ok() && count > 14) r.fail("texture \"" + name + "\" has " + std::to_string(count) + " levels");
        std::vector<RgbaImage> levels;
        for (uint32_t l = 0; r.ok() && l < count; ++l) {
            RgbaImage img = getImage(r, "a texture");
            // Each level halves the one above, down to 1x1, as GL wants a complete chain.
            int w = l ? std::max(1, levels.back().width / 2) : img.width;
            // The shorter side stays at 1 while the longer goes on halving: 8x2 is followed by
            // 4x1, 2x1 and 1x1.
            int h = l ? std::max(1, levels.back().height / 2) : img.height;
            // Level 0 is compared with its own size, so only a zero side can fail there.
            if (r.ok() && (img.width != w || img.height != h || img.width == 0 || img.height == 0))
                r.fail("texture \"" + name + "\" level " + std::to_string(l) + " is " +
                       std::to_string(img.width) + "x" + std::to_string(img.height) + ", expected " +
                       std::to_string(w) + "x" + std::to_string(h));
            levels.push_back(std::move(img));
        }
        // The loop checks each step but not where the chain stops: 8x8, 4x4, 2x2 passes there and
        // fails here, as does a texture with no levels.
        if (r.ok() && (levels.empty() || levels.back().width != 1 || levels.back().height != 1))
            r.fail("texture \"" + name + "\" has no complete set of levels");
        out.emplace_back(std::move(name), std::move(levels));
    }
}

// The sprite atlas and its sprites; false with `error` set when a sprite lies outside it.
bool readSprites(Reader& r, SpriteAtlas& atlas, std::string& error) {
    atlas.image = getImage(r, "the sprite atlas");
    uint32_t sprites = r.get<uint32_t>("the sprite count");
    if (r.ok() && sprites > 4096) r.fail(std::to_string(sprites) + " sprites");
    for (uint32_t i = 0; r.ok() && i < sprites; ++i) {
        size_t start = r.at();
        std::string name = r.getString("a sprite name");
        Sprite s;
        s.x = r.get<int32_t>("a sprite");
        s.y = r.get<int32_t>("a sprite");
        s.w = r.get<int32_t>("a sprite");
        s.h = r.get<int32_t>("a sprite");
        s.border = r.get<int32_t>("a sprite");
        s.keepAspect = r.get<uint8_t>("a sprite") != 0;
        const RgbaImage& img = atlas.image;
        // Touching the edge is allowed: in an atlas 64 wide, x = 60 with w = 4 fits and w = 5 does
        // not.
        if (r.ok() &&
            (s.x < 0 || s.y < 0 || s.w < 0 || s.h < 0 || s.x + s.w > img.width || s.y + s.h > img.height)) {
            error = "byte " + std::to_string(start) + ": sprite \"" + name + "\" lies outside the atlas";
            return false;
        }
        // If a name occurs twice, the later sprite replaces the earlier.
        atlas.sprites[name] = s;
    }
    return true;
}

} // namespace

bool decodeGameArt(const std::vector<uint8_t>& bytes, GameArt& art, std::string& error) {
    // The length test comes first: memcmp needs the eight bytes, and the subtractions of kHeader
    // below would wrap on a shorter file.
    if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "byte 0: not a baked art file";
        return false;
    }
    Reader r(bytes, sizeof kMagic);
    uint64_t size = r.get<uint64_t>("the header");
    uint64_t hash = r.get<uint64_t>("the header");
    // Tested before the hash, so a file cut short is reported as that and not as damaged.
    if (size != bytes.size() - kHeader) {
        error = "byte 8: the file holds " + std::to_string(bytes.size() - kHeader) +
                " bytes after its header, not " + std::to_string(size) + " (cut short or added to)";
        return false;
    }
    if (hash != hashPayload(bytes.data() + kHeader, bytes.size() - kHeader)) {
        error = "byte 16: the contents do not match their hash (the file is damaged)";
        return false;
    }
    // Filled aside and moved into `art` only at the very end, so a failed decode leaves the
    // caller's art as it was.
    GameArt a;
    uint32_t version = r.get<uint32_t>("the version");
    if (version != kVersion) {
        error = "byte " + std::to_string(kHeader) + ": version " + std::to_string(version) +
                ", this game reads " + std::to_string(kVersion);
        return false;
    }
    if (!readFont(r, a.font, error)) return false;
    readSurfaces(r, a.surfaces);
    if (!readSprites(r, a.sprites, error)) return false;
    // The counts were met but bytes remain, so counts and contents disagree.
    if (r.ok() && r.at() != bytes.size()) r.fail("more bytes follow the last sprite");
    if (r.ok() && !a.sprites.sprites.count("white")) r.fail("the sprite atlas has no \"white\" sprite");
    if (!r.ok()) {
        error = r.error();
        return false;
    }
    art = std::move(a);
    return true;
}

std::string bakedArtPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path makes loadGameArt skip the file and draw the art itself.
    if (ec) return {};
    return (exe.parent_path() / "baked" / "art.bin").string();
}

GameArt loadGameArt(Font& font, const std::string& path, std::string& note) {
    note.clear();
    std::vector<uint8_t> bytes;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    GameArt art;
    std::string error;
    // The first test that fails writes the note and ends the chain. useAtlas comes last because it
    // changes the font, which must happen only once the file has decoded and its font hash
    // matches.
    if (path.empty() || bytes.empty())
        note = (path.empty() ? std::string("no baked art") : path) + ": not found";
    else if (!decodeGameArt(bytes, art, error))
        note = path + ": " + error;
    else if (art.font.fileHash != font.fileHash())
        note = path + ": made from another font file than " +
               (font.hasTrueType() ? font.sourcePath() : std::string("the built-in font"));
    else if (font.hasTrueType() && !font.useAtlas(art.font))
        note = path + ": the font atlas does not fit the font";
    if (note.empty()) return art;
    // makeGameArt copies the atlas and letters the banner with it, so it has to exist by then. An
    // atlas the font already holds is kept, and the built-in font goes without one.
    if (font.hasTrueType() && font.atlasData().pixels.empty()) font.makeAtlas();
    return makeGameArt(font);
}

} // namespace hr::desktop
