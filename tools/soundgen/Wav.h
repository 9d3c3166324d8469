#pragma once
// The clip file format: RIFF/WAVE, PCM, 16-bit signed little-endian, mono, 22050 Hz, with a
// 44-byte header (RIFF, "fmt " of 16 bytes, data) and nothing else.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Dsp.h"

namespace hr::soundgen {

constexpr std::uint16_t kWavChannels = 1;
constexpr std::uint16_t kWavBits = 16;
constexpr std::size_t kWavHeaderBytes = 44;

// Rounds to the nearest step and clamps to the 16-bit range.
std::vector<std::int16_t> toPcm16(const Signal& s);

// Throws std::runtime_error naming the file when it cannot be written completely.
void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples);

struct WavFile {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint64_t fileBytes = 0;
    std::uint64_t dataOffset = 0;
    std::vector<std::int16_t> samples;
};

// Reads a RIFF/WAVE file chunk by chunk, the way a loader would. Throws std::runtime_error naming
// the file and the byte offset when the structure is broken.
WavFile readWav(const std::filesystem::path& path);

} // namespace hr::soundgen
