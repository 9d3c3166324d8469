#pragma once
// Tiny WAV files built byte by byte, and a throwaway content folder to put them in.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace hr::test {

namespace wav {

inline std::string u16(uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
inline std::string u32(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// One chunk with its pad byte when the body is odd.
inline std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id + u32(uint32_t(body.size())) + body;
    if (body.size() % 2) c += '\0';
    return c;
}

inline std::string fmt(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t format = 1) {
    uint16_t block = uint16_t(channels * bits / 8);
    return chunk("fmt ",
                 u16(format) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) + u16(bits));
}

// WAVE_FORMAT_EXTENSIBLE whose sub-format GUID starts with the given format code.
inline std::string fmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subFormat) {
    uint16_t block = uint16_t(channels * bits / 8);
    std::string body = u16(0xFFFE) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) + u16(bits);
    body += u16(22) + u16(bits) + u32(channels == 1 ? 0x4 : 0x3);
    body += u16(subFormat) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return chunk("fmt ", body);
}

inline std::string pcm16(const std::vector<int16_t>& s) {
    std::string out;
    for (int16_t v : s)
        out += u16(uint16_t(v));
    return out;
}

inline std::string data(const std::string& bytes) {
    return chunk("data", bytes);
}

// RIFF header around the chunks; `riffSize` overrides the size field (writers that get it wrong).
inline std::string riff(const std::string& chunks, int64_t riffSize = -1) {
    uint32_t n = riffSize < 0 ? uint32_t(4 + chunks.size()) : uint32_t(riffSize);
    return "RIFF" + u32(n) + "WAVE" + chunks;
}

// A 16-bit mono file of `frames` samples of a small ramp.
inline std::string mono16(size_t frames, uint32_t rate) {
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = int16_t((i % 64) * 100);
    return riff(fmt(1, rate, 16) + data(pcm16(s)));
}

} // namespace wav

// A content folder under the system's temp directory, removed at the end of the test.
struct TempContent {
    TempDir dir{"audio"};
    std::filesystem::path root = dir.path();
    TempContent() {
        std::filesystem::create_directories(root / "sounds");
        std::filesystem::create_directories(root / "scenes");
    }

    void write(const std::string& rel, const std::string& bytes) const { dir.write(rel, bytes); }
    // content/sounds/<name>.wav, `seconds` long at 1000 Hz (lengths stay exact in frames).
    void clip(const std::string& name, double seconds) const {
        write("sounds/" + name + ".wav", wav::mono16(size_t(std::lround(seconds * 1000)), 1000));
    }
};

} // namespace hr::test
