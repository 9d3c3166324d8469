/*
 * Packs the JSON files under a content directory into one binary file and gives their parsed trees
 * back from it without parsing the text again. On the writing side, bakeContentPack() parses each
 * file, encodeBakedValue() flattens the tree into tagged bytes, and an index of names, hashes and
 * offsets goes in front. On the reading side, the BakedContent constructor checks the header and
 * loads the index, then find() reads, checks and decodes one payload per call through the file
 * kept open. Encoder, decoder and bytesHash() form one format: a change to one must be matched by
 * the others, and by a new version number if older packs are to be refused by version.
 */
#include "platform/BakedContent.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/Resources.h"
#include "platform/TextEscape.h"

namespace hr {

namespace fs = std::filesystem;

// The file: a header, the index, then each entry's payload.
//   header  "HRBC", version u32, entry count u32, index bytes u32, index hash u64
//   entry   name length u32, name, source hash u64, payload offset u64, payload size u64,
//           payload hash u64
// Numbers are little-endian.
namespace {

constexpr char kMagic[4] = {'H', 'R', 'B', 'C'};
// 4 bytes of magic, three u32 and one u64: 4 + 12 + 8. The index starts right after, so this is
// also the base for the byte positions named in index errors.
constexpr size_t kHeaderBytes = 24;
constexpr uint64_t kReservedItems = 4096;

// One tag byte per value. Integers keep the kind the text parser gave them (a non-negative
// integer is unsigned), so a baked tree is the parsed tree exactly, down to how it prints.
enum Tag : uint8_t { Null, False, True, Signed, Unsigned, Float, String, Array, Object };

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Seven bits a byte, lowest group first, with the high bit set on every byte but the last. 300
// becomes 0xAC 0x02: its low seven bits are 0x2C, marked with 0x80, and 2 is left over. Zero still
// writes one byte.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}
void putString(std::vector<uint8_t>& out, const std::string& s) {
    putVarint(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

uint64_t readU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}
uint32_t readU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// A cursor over one payload that it borrows, so the bytes must outlive it. Every read is first
// checked against size_ - pos_, which keeps pos_ at or below size_ and that subtraction from
// wrapping. `base` is where the payload starts in the pack; it serves only to make error positions
// count from the start of the file. Damage of any kind ends in a std::runtime_error from fail().
class Decoder {
public:
    Decoder(const uint8_t* data, size_t size, uint64_t base) : p_(data), size_(size), base_(base) {}

    // The next value into `out` (a null). Items are decoded where they stay, in their array's
    // slot or their object's node, rather than built apart and moved there; and each value is
    // made in `out` itself rather than assigned from a temporary that is then destroyed (a
    // quarter of the decode's instructions went to those assignments).
    void value(nlohmann::json& out, int depth) {
        const size_t at = pos_;
        const uint8_t tag = byte();
        switch (tag) {
        case Null:
            return;
        case False:
            become(out, false);
            return;
        case True:
            become(out, true);
            return;
        case Signed: {
            const uint64_t z = varint();
            // Undoes the encoder's zigzag: the lowest bit is the sign, and ~(z & 1) + 1 is all
            // ones when it is set, zero otherwise. For z = 3 that gives 1 ^ all ones = -2; for z =
            // 4 it gives 2.
            become(out, static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1)));
            return;
        }
        case Unsigned:
            become(out, varint());
            return;
        case Float: {
            need(8);
            const uint64_t bits = readU64(p_ + pos_);
            pos_ += 8;
            become(out, std::bit_cast<double>(bits));
            return;
        }
        case String:
            become(out, string());
            return;
        case Array: {
            nesting(depth, at);
            const uint64_t n = count();
            // The value has to be an array before get_ref() can hand out its storage; asking a
            // null for it would throw.
            become(out, nlohmann::json::value_t::array);
            auto& items = out.get_ref<nlohmann::json::array_t&>();
            // Room for the items claimed, up to a bound: 256 nested arrays each claiming what is
            // left of a 1 MB file would otherwise ask for 4 GB before one item is read.
            items.reserve(size_t(std::min<uint64_t>(n, kReservedItems)));
            // The reference from emplace_back() stays good for the whole nested call, since that
            // call fills only the new item and this array grows again only after it returns.
            for (uint64_t i = 0; i < n; ++i)
                value(items.emplace_back(), depth + 1);
            return;
        }
        case Tag::Object: {
            nesting(depth, at);
            const uint64_t n = count();
            become(out, nlohmann::json::value_t::object);
            auto& members = out.get_ref<nlohmann::json::object_t&>();
            for (uint64_t i = 0; i < n; ++i) {
                // Keys were written in the map's order: each goes in at the end, made in its
                // node. A key met twice (only in a damaged pack) keeps its first value.
                const size_t before = members.size();
                auto it = members.emplace_hint(members.end(), std::piecewise_construct,
                                               std::forward_as_tuple(string()), std::forward_as_tuple());
                // emplace_hint() returns an iterator whether or not it inserted, so the change in
                // size is what tells a new key from a repeated one.
                if (members.size() != before) {
                    value(it->second, depth + 1);
                } else {
                    // The repeated key's value still has to be decoded, because nothing records
                    // its length: only reading it moves pos_ on to the next key.
                    nlohmann::json dropped;
                    value(dropped, depth + 1);
                }
            }
            return;
        }
        default:
            fail(at, "unknown value tag " + std::to_string(tag));
        }
    }

    // A sound payload is exactly one value, so leftover bytes count as damage even when the value
    // itself decoded.
    void finish() const {
        if (pos_ != size_) fail(pos_, "bytes after the value");
    }

private:
    [[noreturn]] void fail(size_t at, const std::string& what) const {
        throw std::runtime_error("byte " + std::to_string(base_ + at) + ": " + what);
    }
    void need(size_t n) const {
        if (size_ - pos_ < n) fail(pos_, "the value runs past the end");
    }
    uint8_t byte() {
        need(1);
        return p_[pos_++];
    }
    uint64_t varint() {
        const size_t at = pos_;
        uint64_t v = 0;
        // Shifts run 0, 7, .. 63, so ten bytes at most, enough for 64 bits. A tenth byte that
        // still has its high bit set leaves the loop and fails.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        fail(at, "a number longer than ten bytes");
    }
    // A count of items, each at least one byte: more than the bytes left is damage, not a reason
    // to reserve gigabytes.
    uint64_t count() {
        const size_t at = pos_;
        const uint64_t n = varint();
        if (n > size_ - pos_) fail(at, "a count of " + std::to_string(n) + " past the end");
        return n;
    }
    // The bytes of the next string, still in the payload.
    std::string_view string() {
        const size_t at = pos_;
        const uint64_t n = varint();
        if (n > size_ - pos_) fail(at, "a string of " + std::to_string(n) + " bytes past the end");
        // The view points into the payload, so callers must copy it while the payload lives; both
        // do, into a JSON string or an object key.
        const std::string_view s(reinterpret_cast<const char*>(p_ + pos_), size_t(n));
        pos_ += size_t(n);
        return s;
    }
    // `v` made in place of the null `out`: a null owns nothing, so it needs no destructor first.
    template <class V> static void become(nlohmann::json& out, V&& v) {
        std::construct_at(&out, std::forward<V>(v));
    }
    void nesting(int depth, size_t at) const {
        // Depth counts the containers around this one, starting at 0, so exactly kMaxJsonNesting
        // nested arrays or objects are accepted. Checking before the items are read also bounds
        // the recursion of value().
        if (depth >= kMaxJsonNesting)
            fail(at, "nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    }

    const uint8_t* p_;
    size_t size_;
    uint64_t base_;
    size_t pos_ = 0;
};

// `size` bytes at `offset`, however many reads the kernel takes to hand them over.
bool readAt(int fd, uint8_t* into, size_t size, uint64_t offset) {
    while (size > 0) {
        // pread() takes its own offset and leaves the file position alone, so lookups do not
        // depend on what was read before.
        const ssize_t n = ::pread(fd, into, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before `size` bytes came, which is as much a failure as an
        // error.
        if (n <= 0) return false;
        into += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

} // namespace

// Folds the data in eight bytes at a time, then the remaining 0 to 7 bytes padded with zeros, then
// scrambles the result. The size goes into the seed because the padding would otherwise make {1}
// and {1, 0} hash alike. The same function covers source text, index and payloads, so changing it
// makes existing packs fail their index check.
uint64_t bytesHash(const uint8_t* data, size_t size) {
    constexpr uint64_t k1 = 0x9e3779b97f4a7c15ULL, k2 = 0xc2b2ae3d27d4eb4fULL;
    uint64_t h = 0x27d4eb2f165667c5ULL ^ (uint64_t(size) * k1);
    auto mix = [&](uint64_t w) { h = std::rotl(h ^ (w * k2), 31) * k1; };
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, data + i, 8);
        mix(w);
    }
    uint64_t tail = 0;
    if (i < size) std::memcpy(&tail, data + i, size - i);
    mix(tail);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// Appends the tag and then the contents, depth first, in the exact order Decoder::value() reads
// them. Containers store a count of items rather than a length in bytes.
void encodeBakedValue(const nlohmann::json& v, std::vector<uint8_t>& out) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::null:
        out.push_back(Null);
        return;
    case T::boolean:
        out.push_back(v.get<bool>() ? True : False);
        return;
    case T::number_integer: {
        const auto i = v.get<int64_t>();
        out.push_back(Signed);
        // Zigzag puts the sign in the lowest bit so that small negative numbers stay short: -1
        // becomes 1 and -3 becomes 5, one byte each, where the plain two's complement bits would
        // take ten.
        putVarint(out, (uint64_t(i) << 1) ^ uint64_t(i >> 63));
        return;
    }
    case T::number_unsigned:
        out.push_back(Unsigned);
        putVarint(out, v.get<uint64_t>());
        return;
    case T::number_float:
        out.push_back(Float);
        putU64(out, std::bit_cast<uint64_t>(v.get<double>()));
        return;
    case T::string:
        out.push_back(String);
        putString(out, v.get_ref<const std::string&>());
        return;
    case T::array:
        out.push_back(Array);
        putVarint(out, v.size());
        for (const auto& item : v)
            encodeBakedValue(item, out);
        return;
    case T::object:
        out.push_back(Tag::Object);
        putVarint(out, v.size());
        for (const auto& [key, item] : v.items()) {
            putString(out, key);
            encodeBakedValue(item, out);
        }
        return;
    case T::binary:
    case T::discarded:
        break;
    }
    // Parsing JSON text yields neither kind, so only a tree built some other way gets here. What
    // was appended to `out` before the throw stays there.
    throw std::invalid_argument("a binary or discarded JSON value cannot be baked");
}

nlohmann::json decodeBakedValue(const uint8_t* data, size_t size, uint64_t base) {
    Decoder d(data, size, base);
    nlohmann::json v;
    d.value(v, 0);
    d.finish();
    return v;
}

// Files that cannot be read, nest too deeply or do not parse are left out of the pack and named in
// `skipped`, if given; the rest are still baked. A root that cannot be opened gives a pack of just
// the header, with no entries.
std::vector<uint8_t> bakeContentPack(const fs::path& contentRoot, std::vector<std::string>* skipped) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(contentRoot, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json")
            names.push_back(fs::relative(it->path(), contentRoot, ec).generic_string());
    // Directory order is unspecified; sorting makes the same files give the same pack, byte for
    // byte.
    std::sort(names.begin(), names.end());

    struct Baked {
        std::string name;
        uint64_t sourceHash;
        std::vector<uint8_t> payload;
    };
    std::vector<Baked> baked;
    for (const std::string& name : names) {
        std::vector<uint8_t> text;
        if (readWholeFile(contentRoot / name, text) != FileRead::Ok ||
            jsonNesting(text.data(), text.size()) > kMaxJsonNesting) {
            if (skipped) skipped->push_back(name);
            continue;
        }
        nlohmann::json tree;
        try {
            tree = nlohmann::json::parse(text.begin(), text.end());
        } catch (const nlohmann::json::exception&) {
            if (skipped) skipped->push_back(name);
            continue;
        }
        // The hash is of the raw text, not of the tree, so even an edit that only changes
        // whitespace makes find() report the entry as changed.
        Baked b{name, bytesHash(text.data(), text.size()), {}};
        encodeBakedValue(tree, b.payload);
        baked.push_back(std::move(b));
    }

    std::vector<uint8_t> index;
    uint64_t offset = 0;
    // Payload offsets count from the start of the file, so the size of the whole index must be
    // known before its first entry is written. Each entry takes 4 bytes, the name and four u64:
    // with a single 6-byte name the index is 42 bytes and the first payload starts at 24 + 42 =
    // 66.
    for (const Baked& b : baked)
        offset += 4 + b.name.size() + 32;
    offset += kHeaderBytes;
    for (const Baked& b : baked) {
        putU32(index, uint32_t(b.name.size()));
        index.insert(index.end(), b.name.begin(), b.name.end());
        putU64(index, b.sourceHash);
        putU64(index, offset);
        putU64(index, b.payload.size());
        putU64(index, bytesHash(b.payload.data(), b.payload.size()));
        offset += b.payload.size();
    }
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    putU32(out, kBakedContentVersion);
    putU32(out, uint32_t(baked.size()));
    putU32(out, uint32_t(index.size()));
    putU64(out, bytesHash(index.data(), index.size()));
    out.insert(out.end(), index.begin(), index.end());
    for (const Baked& b : baked)
        out.insert(out.end(), b.payload.begin(), b.payload.end());
    return out;
}

// open() can fail with the file already open, so it is closed here. The object stays usable: its
// index is empty, and find() answers NotBaked before it would touch file_.
BakedContent::BakedContent(fs::path pack) : path_(std::move(pack)) {
    if (!open() && file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

BakedContent::~BakedContent() {
    if (file_) std::fclose(file_);
}

bool BakedContent::open() {
    const std::string name = path_.string();
    auto refuse = [&](const std::string& why) {
        error_ = name + ": " + why;
        // Entries read before the damage was met must go too, or find() would look for them in a
        // file the constructor has closed.
        index_.clear();
        return false;
    };
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_) return refuse("cannot be opened");
    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, kHeaderBytes, file_) != kHeaderBytes || std::memcmp(header, kMagic, 4) != 0)
        return refuse("damaged at byte 0: not a baked content file");
    if (const uint32_t version = readU32(header + 4); version != kBakedContentVersion)
        return refuse("format version " + std::to_string(version) + ", this game reads version " +
                      std::to_string(kBakedContentVersion));
    const uint32_t count = readU32(header + 8);
    const uint32_t indexBytes = readU32(header + 12);
    if (std::fseek(file_, 0, SEEK_END) != 0) return refuse("cannot be read");
    const long end = std::ftell(file_);
    if (end < 0) return refuse("cannot be read");
    fileSize_ = uint64_t(end);
    // The header was read in full, so the subtraction cannot wrap. The test comes before the
    // buffer is made, which keeps a damaged size from asking for more memory than the file is
    // long.
    if (indexBytes > fileSize_ - kHeaderBytes)
        return refuse("damaged at byte 12: its index runs past the end");
    std::vector<uint8_t> index(indexBytes);
    if (std::fseek(file_, long(kHeaderBytes), SEEK_SET) != 0 ||
        std::fread(index.data(), 1, index.size(), file_) != index.size())
        return refuse("cannot be read");
    if (bytesHash(index.data(), index.size()) != readU64(header + 16))
        return refuse("damaged at byte " + std::to_string(kHeaderBytes) +
                      ": its index does not match its hash");
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The index hash does not cover the count in the header, so each entry is checked against
        // the bytes left. A count one too high arrives here with `at` at the end, and 0 < 4
        // refuses the pack.
        if (index.size() - at < 4) return refuse("damaged at byte " + std::to_string(kHeaderBytes + at));
        const uint32_t n = readU32(index.data() + at);
        // Widened to 64 bits because a name length near 2^32 plus 32 would wrap to a small number
        // and pass.
        if (index.size() - at - 4 < uint64_t(n) + 32)
            return refuse("damaged at byte " + std::to_string(kHeaderBytes + at));
        std::string file(reinterpret_cast<const char*>(index.data() + at + 4), n);
        const uint8_t* e = index.data() + at + 4 + n;
        Entry entry{readU64(e), readU64(e + 8), readU64(e + 16), readU64(e + 24)};
        // Written as a subtraction, after the offset is known to be within the file, because
        // offset + size could overflow.
        if (entry.offset > fileSize_ || entry.size > fileSize_ - entry.offset)
            return refuse("damaged at byte " + std::to_string(kHeaderBytes + at + 4 + n + 8) + ": entry '" +
                          oneLine(file) + "' lies past the end");
        index_.emplace(std::move(file), entry);
        at += 4 + n + 32;
    }
    return true;
}

// `source` is the file's text as it is now; an entry is used only if it was baked from those same
// bytes. `miss` is set on every return, while `why` is filled only for Damaged and is empty
// otherwise.
std::optional<nlohmann::json> BakedContent::find(std::string_view file, const uint8_t* source,
                                                 size_t sourceSize, Miss& miss, std::string& why) {
    why.clear();
    auto it = index_.find(file);
    if (it == index_.end()) {
        miss = Miss::NotBaked;
        return std::nullopt;
    }
    const Entry& e = it->second;
    if (bytesHash(source, sourceSize) != e.sourceHash) {
        miss = Miss::Changed;
        return std::nullopt;
    }
    // Assumed from here on, so each failure below can simply return; only a finished decode turns
    // it into None.
    miss = Miss::Damaged;
    // Not cleared first: every byte is read over.
    const size_t size = size_t(e.size);
    std::unique_ptr<uint8_t[]> payload = std::make_unique_for_overwrite<uint8_t[]>(size);
    // One pread() where a seek and a buffered read took two or three system calls.
    if (!readAt(fileno(file_), payload.get(), size, e.offset)) {
        why = path_.string() + ": '" + oneLine(file) + "' cannot be read at byte " + std::to_string(e.offset);
        return std::nullopt;
    }
    if (bytesHash(payload.get(), size) != e.payloadHash) {
        why = path_.string() + ": damaged at byte " + std::to_string(e.offset) + ": '" + oneLine(file) +
              "' does not match its hash";
        return std::nullopt;
    }
    try {
        nlohmann::json tree = decodeBakedValue(payload.get(), size, e.offset);
        miss = Miss::None;
        return tree;
    } catch (const std::runtime_error& err) {
        // The decoder's message begins with "byte N", already counted from the start of the pack,
        // so it reads on from "damaged at".
        why = path_.string() + ": damaged at " + err.what() + " ('" + oneLine(file) + "')";
        return std::nullopt;
    }
}

} // namespace hr
