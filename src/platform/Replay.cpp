/*
 * Packs a recorded race into one little-endian byte block and back, and keeps that block on disk.
 * Encoding builds the payload first, then wraps it in magic, format number, length and CRC;
 * decoding checks that wrapping before it reads any payload field. Saving is encoding plus a
 * replace-by-rename, and loading is a size check plus decoding. The order of the write calls is
 * the file format, so the encoding and decoding sides must change together. Decoding does not
 * compare game version or content hash: that is a separate call for whoever wants to play the
 * result.
 */
#include "platform/Replay.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace hr {

namespace fs = std::filesystem;

namespace {

// Eight separate characters with no terminating zero, so sizeof is the exact length written and
// compared.
constexpr char kMagic[8] = {'H', 'R', 'R', 'E', 'P', 'L', 'A', 'Y'};

// Table-driven CRC-32, one byte per step. The table is built on the first call and kept. The ASCII
// digits "123456789" give 0xCBF43926, and no bytes at all give 0.
uint32_t crc32(const uint8_t* data, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Entry 128 shows the rule: seven shifts bring it down to 1, then the eighth step
            // finds the low bit set and yields 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; from 0 they would leave the sum at 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

class Writer {
public:
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { bytes(v, 2); }
    void u32(uint32_t v) { bytes(v, 4); }
    void u64(uint64_t v) { bytes(v, 8); }
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    // Floats travel as their bit pattern, so a value reads back exactly, with no rounding through
    // text.
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    // A four-byte length, then the raw bytes without a terminator: "win" takes 7 bytes.
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }

private:
    // Lowest byte first, whatever the host's own order: 0x0102 as two bytes is written 02 01.
    void bytes(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// A cursor over borrowed memory: both the data and the name string must outlive it, as neither is
// copied. pos_ never passes size_, so size_ - pos_ cannot wrap, and the bounds checks rely on
// that.
class Reader {
public:
    // `base` is where the data starts within the file, so that errors give positions counted from
    // the start of the file, not of the slice.
    Reader(const uint8_t* data, size_t size, size_t base, const std::string& name)
        : data_(data), size_(size), base_(base), name_(name) {}
    uint8_t u8() { return static_cast<uint8_t>(bytes(1)); }
    uint16_t u16() { return static_cast<uint16_t>(bytes(2)); }
    uint32_t u32() { return static_cast<uint32_t>(bytes(4)); }
    uint64_t u64() { return bytes(8); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    // count(1) has already shown that n bytes are left, so the string can be built straight from
    // memory.
    std::string str() {
        uint32_t n = count(1);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    // A count of items of at least `itemBytes` each: never more than the bytes left can hold.
    uint32_t count(size_t itemBytes) {
        uint32_t n = u32();
        // Checked before anyone allocates for n items. With 40 bytes left after the count and
        // items of 25, a count of 1 passes and 2 is refused.
        if (size_t(n) * itemBytes > size_ - pos_)
            fail("a count of " + std::to_string(n) + " runs past the end");
        return n;
    }
    bool atEnd() const { return pos_ == size_; }
    [[noreturn]] void fail(const std::string& what) const {
        throw ReplayError(name_ + ": damaged replay at byte " + std::to_string(base_ + pos_) + ": " + what);
    }

private:
    uint64_t bytes(int n) {
        if (size_ - pos_ < size_t(n)) fail("it ends early");
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(data_[pos_ + size_t(i)]) << (8 * i);
        pos_ += size_t(n);
        return v;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t base_;
    const std::string& name_;
};

// Each frame is written as what changed from the one before.
enum FrameField : uint16_t {
    // Bits of the mask that starts each frame; the flagged fields follow in ascending bit order.
    // The values are stored in files. All nine together make 511, hence the reader's refusal of
    // 512 and above: a new bit must move that limit.
    kTicks = 1,
    kButtons = 2,
    kAxes = 4,
    kJoystick = 8,
    kTilt = 16,
    kKeys = 32,
    kOther = 64,
    kClicks = 128,
    kRepeat = 256,
};

void writeFrames(Writer& w, const SceneRecording& r) {
    w.u8(r.truncated ? 1 : 0);
    w.u32(static_cast<uint32_t>(r.frames.size()));
    // The first frame is compared with a default-constructed one, and the reader starts from the
    // same, so changing a default in RecordedFrame changes what existing files mean.
    RecordedFrame prev;
    for (const RecordedFrame& f : r.frames) {
        const InputRecord &a = f.input, &b = prev.input;
        uint16_t m = 0;
        if (f.ticks != prev.ticks) m |= kTicks;
        if (a.buttons != b.buttons) m |= kButtons;
        if (a.horizontal != b.horizontal || a.vertical != b.vertical) m |= kAxes;
        if (a.joystick != b.joystick) m |= kJoystick;
        if (a.tilt != b.tilt) m |= kTilt;
        if (a.keys != b.keys) m |= kKeys;
        if (a.otherButtons != b.otherButtons) m |= kOther;
        // Clicks and repeat are not carried over from the frame before: a missing bit means no
        // clicks and a repeat of 1.
        if (!a.clicks.empty()) m |= kClicks;
        if (f.repeat != 1) m |= kRepeat;
        w.u16(m);
        // A changed field is stored as its whole new value, not as a difference.
        if (m & kTicks) w.i64(f.ticks);
        if (m & kButtons) w.u32(a.buttons);
        if (m & kAxes) {
            w.f32(a.horizontal);
            w.f32(a.vertical);
        }
        if (m & kJoystick) w.u8(a.joystick ? 1 : 0);
        if (m & kTilt) {
            w.f32(a.tilt.x);
            w.f32(a.tilt.y);
            w.f32(a.tilt.z);
        }
        if (m & kKeys) w.u32(a.keys);
        if (m & kOther) {
            w.u32(static_cast<uint32_t>(a.otherButtons.size()));
            for (const auto& s : a.otherButtons)
                w.str(s);
        }
        if (m & kClicks) {
            w.u32(static_cast<uint32_t>(a.clicks.size()));
            for (uint32_t c : a.clicks)
                w.u32(c);
        }
        if (m & kRepeat) w.u32(f.repeat);
        prev = f;
        prev.input.clicks.clear();
    }
}

// Rebuilds each frame from a copy of the one before, overwriting only the flagged fields. Frames
// are appended, so `out` must come in with none.
void readFrames(Reader& r, SceneRecording& out) {
    out.truncated = r.u8() != 0;
    // The smallest frame is its two-byte mask alone.
    uint32_t n = r.count(2);
    // Two bytes stand for a whole frame, and a frame repeats the held buttons of the one before:
    // no recording the game writes is longer or larger than these.
    if (n > SceneRecording::kMaxEntries)
        r.fail(std::to_string(n) + " frames, more than the " + std::to_string(SceneRecording::kMaxEntries) +
               " a recording keeps");
    out.frames.reserve(n);
    size_t memory = 0;
    RecordedFrame prev;
    for (uint32_t i = 0; i < n; ++i) {
        RecordedFrame f = prev;
        InputRecord& a = f.input;
        uint16_t m = r.u16();
        if (m >= 512) r.fail("unknown frame fields");
        if (m & kTicks) f.ticks = r.i64();
        // The limit is 2,160,000,000, more than a 32-bit int holds, hence the LL. A carried-over
        // value passes through the same test.
        if (f.ticks < 0 || f.ticks > 3600 * 600000LL) r.fail("a frame of impossible length");
        if (m & kButtons) a.buttons = r.u32();
        if (m & kAxes) {
            a.horizontal = r.f32();
            a.vertical = r.f32();
        }
        if (m & kJoystick) a.joystick = r.u8() != 0;
        if (m & kTilt) {
            a.tilt.x = r.f32();
            a.tilt.y = r.f32();
            a.tilt.z = r.f32();
        }
        if (m & kKeys) a.keys = r.u32();
        if (m & kOther) {
            // Each name takes at least its four-byte length, even when empty.
            a.otherButtons.resize(r.count(4));
            for (auto& s : a.otherButtons)
                s = r.str();
        }
        a.clicks.clear();
        if (m & kClicks) {
            a.clicks.resize(r.count(4));
            for (auto& c : a.clicks)
                c = r.u32();
        }
        // Not inherited: after a frame with repeat 5, one without the bit reads as 1.
        f.repeat = (m & kRepeat) ? r.u32() : 1;
        if (f.repeat == 0) r.fail("a frame repeated 0 times");
        // Held names are added again for every frame, because each frame keeps its own copies:
        // after one frame listing ten names, each following two-byte frame adds ten more strings.
        // The total is tested before the frame is stored.
        memory += sizeof(RecordedFrame) + a.clicks.size() * sizeof(uint32_t);
        for (const std::string& s : a.otherButtons)
            memory += sizeof(std::string) + s.size();
        if (memory > Replay::kMaxInputBytes)
            r.fail("its input would take more than " + std::to_string(Replay::kMaxInputBytes >> 20) +
                   " MiB once read");
        out.frames.push_back(f);
        prev = f;
        // Without this the next frame's copy would start with this frame's clicks.
        prev.input.clicks.clear();
    }
}

} // namespace

std::vector<uint8_t> Replay::encode() const {
    // The payload gets its own writer because its length must be known before it is placed in the
    // file.
    Writer p;
    p.str(gameVersion);
    p.u64(contentHash);
    p.u32(static_cast<uint32_t>(level));
    p.u32(static_cast<uint32_t>(horse));
    p.u64(seed);
    p.str(outcome);
    p.f32(finishTime);
    const SceneStart& s = run.start;
    p.i64(s.gameTicks);
    p.i64(s.realTicks);
    p.u64(s.frame);
    p.f32(s.timeScale);
    p.i64(s.physicsAccumulator);
    p.u64(s.randomState);
    p.u64(s.randomIncrement);
    p.u32(static_cast<uint32_t>(s.prefs.size()));
    for (const auto& [key, value] : s.prefs) {
        p.str(key);
        // A kind byte tells the reader which type follows: 0 for int, 1 for float. Both values
        // take four bytes.
        if (const int* i = std::get_if<int>(&value)) {
            p.u8(0);
            p.u32(static_cast<uint32_t>(*i));
        } else {
            p.u8(1);
            p.f32(std::get<float>(value));
        }
    }
    writeFrames(p, run);
    p.u32(static_cast<uint32_t>(poses.size()));
    for (const GhostPose& g : poses) {
        p.f32(g.time);
        p.f32(g.position.x);
        p.f32(g.position.y);
        p.f32(g.position.z);
        p.f32(g.heading);
        p.f32(g.speed);
        p.u8(g.grounded ? 1 : 0);
    }

    // The wrapping adds 20 bytes: 8 of magic, 4 of format, 4 of length and 4 of CRC. A payload of
    // 100 bytes makes a file of 120.
    Writer w;
    w.out.insert(w.out.end(), kMagic, kMagic + sizeof kMagic);
    w.u32(kFormat);
    w.u32(static_cast<uint32_t>(p.out.size()));
    w.out.insert(w.out.end(), p.out.begin(), p.out.end());
    w.u32(crc32(p.out.data(), p.out.size()));
    return w.out;
}

Replay Replay::decode(const std::vector<uint8_t>& bytes, const std::string& name) {
    constexpr size_t kHeader = sizeof kMagic + 8;
    // The size test comes first so that memcmp cannot read past a shorter buffer.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw ReplayError(name + ": not a replay file");
    Reader head(bytes.data(), bytes.size(), 0, name);
    for (size_t i = 0; i < sizeof kMagic; ++i)
        head.u8();
    uint32_t format = head.u32();
    // Tested before length and checksum, since another format may lay out the rest differently.
    if (format != kFormat)
        throw ReplayError(name + ": replay format " + std::to_string(format) +
                          " is not one this game reads (it reads " + std::to_string(kFormat) + ")");
    uint32_t length = head.u32();
    // Exact equality refuses both a cut file and one with extra bytes, and it keeps the payload
    // and the four CRC bytes read below inside the buffer.
    if (bytes.size() != kHeader + size_t(length) + 4)
        throw ReplayError(name + ": damaged replay: " + std::to_string(bytes.size()) +
                          " bytes where the header says " + std::to_string(kHeader + size_t(length) + 4));
    const uint8_t* payload = bytes.data() + kHeader;
    Reader tail(payload + length, 4, kHeader + length, name);
    if (tail.u32() != crc32(payload, length))
        throw ReplayError(name + ": damaged replay: the checksum does not match");

    // Bounded to the payload, so no field can run on into the CRC. Counts and kinds are still
    // checked while parsing, because a matching sum only shows that the bytes are those that were
    // summed.
    Reader r(payload, length, kHeader, name);
    Replay out;
    out.gameVersion = r.str();
    out.contentHash = r.u64();
    out.level = static_cast<int>(r.u32());
    out.horse = static_cast<int>(r.u32());
    out.seed = r.u64();
    out.outcome = r.str();
    out.finishTime = r.f32();
    // Both are stored unsigned: 0xFFFFFFFF comes back as -1 and is refused here.
    if (out.level < 0 || out.horse < 0) r.fail("a negative level or horse");
    SceneStart& s = out.run.start;
    s.gameTicks = r.i64();
    s.realTicks = r.i64();
    s.frame = r.u64();
    s.timeScale = r.f32();
    s.physicsAccumulator = r.i64();
    s.randomState = r.u64();
    s.randomIncrement = r.u64();
    // At least 9 bytes each: a key length of 4, a kind of 1 and a value of 4.
    uint32_t prefs = r.count(9);
    for (uint32_t i = 0; i < prefs; ++i) {
        std::string key = r.str();
        uint8_t kind = r.u8();
        if (kind == 0)
            s.prefs[key] = static_cast<int>(r.u32());
        else if (kind == 1)
            s.prefs[key] = r.f32();
        else
            r.fail("a stored value of unknown kind");
    }
    readFrames(r, out.run);
    // A pose is exactly 25 bytes: six floats and one flag byte.
    uint32_t poses = r.count(25);
    out.poses.resize(poses);
    for (GhostPose& g : out.poses) {
        g.time = r.f32();
        g.position.x = r.f32();
        g.position.y = r.f32();
        g.position.z = r.f32();
        g.heading = r.f32();
        g.speed = r.f32();
        g.grounded = r.u8() != 0;
    }
    // Leftover bytes mean the payload was not laid out as this reader expects, even if every field
    // parsed.
    if (!r.atEnd()) r.fail("bytes after the end");
    return out;
}

uint32_t Replay::checksum(const uint8_t* data, size_t size) {
    return crc32(data, size);
}

bool Replay::save(const std::string& path, std::string& error) const {
    std::vector<uint8_t> bytes = encode();
    std::error_code ec;
    fs::path target(path);
    // An error here is not reported by itself: if the folder is still missing, the open below
    // fails and gives the reason.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string tmp = path + ".tmp";
    // Beside the target because rename replaces a file in one step only within one file system.
    // Truncating drops what an interrupted save left behind.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "could not save the replay " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from `done`. An
        // interrupted call is retried; any other failure leaves `done` short, which the next test
        // catches.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The data must be on disk before the rename, or a power cut could leave the final name on an
    // incomplete file.
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // Kept now because close() may overwrite errno.
    int saved = errno;
    ::close(fd);
    // The rename is tried only when the write and sync succeeded, so `ok` also tells which errno
    // belongs in the message.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "could not save the replay " + path + ": " + std::strerror(ok ? errno : saved);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    // Best effort: the new file is already in place, so a failure here does not turn the result
    // into false.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

Replay Replay::load(const std::string& path) {
    std::error_code ec;
    // Checked before opening, as opening a FIFO could block.
    if (!fs::is_regular_file(path, ec)) throw ReplayError(path + ": no such replay file");
    auto size = fs::file_size(path, ec);
    if (ec) throw ReplayError(path + ": cannot read it: " + ec.message());
    // Tested before the buffer is allocated. An empty file passes and is then refused by decode()
    // for lacking the magic.
    if (size > kMaxFileBytes)
        throw ReplayError(path + ": too large for a replay (" + std::to_string(size) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    // A short read also fails the stream, so a file that shrank after the size was taken is
    // refused.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        throw ReplayError(path + ": cannot read it");
    return decode(bytes, path);
}

void Replay::checkPlayable(const std::string& name, const std::string& version, uint64_t content) const {
    if (gameVersion != version)
        throw ReplayError(name + ": recorded by game version " + gameVersion + ", this is " + version);
    if (contentHash != content) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " (content %016llx, this game's %016llx)",
                      (unsigned long long)contentHash, (unsigned long long)content);
        throw ReplayError(name + ": recorded on other content" + buf);
    }
}

uint64_t contentHash(const std::string& contentRoot) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(contentRoot, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory iteration has no fixed order; without sorting, the same content could hash
    // differently.
    std::sort(files.begin(), files.end());
    // FNV-1a over each relative path and its bytes.
    uint64_t h = 0xcbf29ce484222325ULL;
    // Updates the one running hash, so the order of calls matters as much as the bytes. With no
    // files found, the result is the starting value.
    auto mix = [&h](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 0x100000001b3ULL;
    };
    std::vector<char> buf(1 << 16);
    for (const fs::path& f : files) {
        std::string rel = fs::relative(f, contentRoot, ec).generic_string();
        // The extra byte is the terminating zero. It separates path from contents, so path "a"
        // with bytes "bc" is not fed in as the same run as path "ab" with "c".
        mix(rel.c_str(), rel.size() + 1);
        std::ifstream in(f, std::ios::binary);
        // The last, partial block fails the read but still has a count. A file of 70,000 bytes
        // gives 65,536, then 4,464, then 0, which ends the loop.
        while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0)
            mix(buf.data(), size_t(in.gcount()));
    }
    return h;
}

// Only builds the path; save() creates the folder. Level 3 under "data" gives
// data/replays/best-level3.hrreplay.
std::string bestReplayPath(const std::string& saveDirectory, int level) {
    return (fs::path(saveDirectory) / "replays" / ("best-level" + std::to_string(level) + ".hrreplay"))
        .string();
}

} // namespace hr
