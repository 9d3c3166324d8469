/*
 * Converts samples to 16-bit PCM and moves them to and from RIFF/WAVE files. The writer builds the
 * whole file in memory before opening the target, and the reader loads the whole file and then
 * walks its chunks by offset. Both assemble numbers byte by byte in little-endian order, so the
 * host's byte order does not matter. The get and tag helpers leave bounds to readWav(), which
 * tests sizes before calling them.
 */
#include "Wav.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hr::soundgen {

namespace {

void put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

std::uint16_t get16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t get32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Compares exactly four bytes, so the trailing space in "fmt " is part of the tag.
bool tagIs(const std::vector<unsigned char>& b, std::size_t at, const char* tag) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4)) == tag;
}

[[noreturn]] void fail(const std::filesystem::path& path, std::size_t offset, const std::string& what) {
    throw std::runtime_error(path.string() + ": byte " + std::to_string(offset) + ": " + what);
}

} // namespace

std::vector<std::int16_t> toPcm16(const Signal& s) {
    std::vector<std::int16_t> out;
    out.reserve(s.size());
    for (double v : s) {
        // Full scale is 32767 in both directions, so -1.0 becomes -32767 and only input beyond
        // -1.0 can reach -32768. The clamp must come before the narrowing cast, which would
        // otherwise wrap a loud sample to the opposite sign.
        const long q = std::lround(v * 32767.0);
        out.push_back(static_cast<std::int16_t>(q > 32767 ? 32767 : (q < -32768 ? -32768 : q)));
    }
    return out;
}

void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::vector<unsigned char> bytes;
    bytes.reserve(kWavHeaderBytes + dataBytes);
    putTag(bytes, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36. For 100 samples the
    // data takes 200 bytes, this field holds 236 and the file is 244 bytes long.
    put32(bytes, 36 + dataBytes);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    put32(bytes, 16);
    put16(bytes, 1); // PCM
    put16(bytes, kWavChannels);
    put32(bytes, kSampleRate);
    put32(bytes, kSampleRate * kWavChannels * kWavBits / 8);
    put16(bytes, kWavChannels * kWavBits / 8);
    put16(bytes, kWavBits);
    putTag(bytes, "data");
    put32(bytes, dataBytes);
    for (std::int16_t s : samples)
        put16(bytes, static_cast<std::uint16_t>(s));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path.string() + ": cannot open for writing");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the stream is tested afterwards; a full disk may not
    // show up until then.
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": write failed");
}

WavFile readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot open for reading");
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());

    WavFile wav;
    wav.fileBytes = b.size();
    if (b.size() < 12) fail(path, 0, "too short for a RIFF header");
    if (!tagIs(b, 0, "RIFF")) fail(path, 0, "missing RIFF tag");
    // The 8ull makes this a 64-bit sum, so a size field near the 32-bit limit cannot wrap round
    // and match a small file.
    if (get32(b, 4) + 8ull != b.size())
        fail(path, 4,
             "RIFF size " + std::to_string(get32(b, 4)) + " does not match file size " +
                 std::to_string(b.size()));
    if (!tagIs(b, 8, "WAVE")) fail(path, 8, "missing WAVE tag");

    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = 12;
    while (at < b.size()) {
        if (at + 8 > b.size()) fail(path, at, "truncated chunk header");
        const std::uint32_t size = get32(b, at + 4);
        const std::size_t body = at + 8;
        // Once this passes, the whole chunk lies inside the buffer, and the branches below need to
        // check only their own minimum or parity.
        if (body + size > b.size()) fail(path, at + 4, "chunk runs past the end of the file");
        if (tagIs(b, at, "fmt ")) {
            if (size < 16) fail(path, at + 4, "fmt chunk shorter than 16 bytes");
            wav.format = get16(b, body);
            wav.channels = get16(b, body + 2);
            wav.sampleRate = get32(b, body + 4);
            wav.byteRate = get32(b, body + 8);
            wav.blockAlign = get16(b, body + 12);
            wav.bitsPerSample = get16(b, body + 14);
            haveFormat = true;
        } else if (tagIs(b, at, "data")) {
            if (!haveFormat) fail(path, at, "data chunk before fmt chunk");
            if (size % 2 != 0) fail(path, at + 4, "odd data size for 16-bit samples");
            wav.dataOffset = body;
            wav.samples.resize(size / 2);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(get16(b, body + 2 * i));
            haveData = true;
        }
        // Chunks are padded to an even length, and the pad byte is not counted in `size`: a 5-byte
        // chunk takes 8 + 5 + 1 = 14 bytes. Chunks with other tags are skipped by this same step.
        at = body + size + (size & 1u);
    }
    if (!haveFormat) fail(path, 12, "no fmt chunk");
    if (!haveData) fail(path, 12, "no data chunk");
    return wav;
}

} // namespace hr::soundgen
