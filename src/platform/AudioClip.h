#pragma once
// A sound clip loaded from a WAV file under the content root: {"clip": "sounds/jump"} names
// content/sounds/jump.wav. The samples stay in memory as 16-bit PCM so an output that really
// mixes (the desktop) can use them; the headless output only needs the length.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Asset.h"
#include "platform/FileSource.h"

namespace hr {

class Resources;

class AudioClip : public Asset {
public:
    static constexpr const char* kKey = "clip";
    // The highest sample rate a clip may have (eight times the 96 kHz of studio recordings).
    static constexpr uint32_t kMaxSampleRate = 768000;

    // Loads (once; cached by resource path) the clip at `path` + ".wav". A missing or malformed
    // file throws a LoadError naming the file and what is wrong with it.
    static std::shared_ptr<AudioClip> load(Resources& resources, const std::string& path);
    // Lets scene data pass clips as operation arguments ({"clip": "sounds/jump"}).
    static void registerKind(Resources& resources);

    // Parses a whole WAV file held in memory. `fileName` only goes into error messages.
    // Accepts RIFF/WAVE with "fmt " and "data" in any order among other chunks, integer PCM
    // (plain or extensible), 8 or 16 bits, mono or stereo.
    static std::shared_ptr<AudioClip> parseWav(std::span<const uint8_t> bytes, const std::string& fileName);

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // Bits per sample in the file (8 or 16); samples() is 16-bit either way.
    int sourceBits() const { return sourceBits_; }
    // Samples per channel.
    size_t frameCount() const { return channels_ > 0 ? sampleCount_ / size_t(channels_) : 0; }
    // Interleaved signed 16-bit samples (left, right, left, ... for stereo). A loaded clip reads
    // only its file's header; the samples are read when first asked for (on the thread that mixes,
    // not the audio callback): the headless output never asks, and a race's start then skips
    // reading some 2 MB of clips. A file that no longer holds the samples its header announced
    // gives silence of the clip's length, and sampleError() says why.
    const std::vector<int16_t>& samples() const;
    const std::string& sampleError() const { return sampleError_; }
    // Playing time at pitch 1, in seconds.
    double lengthSeconds() const { return sampleRate_ > 0 ? double(frameCount()) / sampleRate_ : 0.0; }
    float length() const { return static_cast<float>(lengthSeconds()); }

private:
    int channels_ = 0;
    int sampleRate_ = 0;
    int sourceBits_ = 0;
    size_t sampleCount_ = 0;
    mutable std::vector<int16_t> samples_;
    // Until samples() is first asked for: the file's bytes (a clip parsed from memory, or one whose
    // header lay past the first bytes read), or where to read them; where its samples start.
    mutable std::vector<uint8_t> file_;
    mutable std::shared_ptr<const FileSource> source_;
    std::filesystem::path path_;
    std::string fileName_;
    size_t dataPos_ = 0;
    mutable std::string sampleError_;

    // A checked file's clip, without its samples; `dataPos` is where they start. `head` is the
    // start of a file of `fileSize` bytes; null when a chunk the header needs lies past it.
    static std::shared_ptr<AudioClip> readHeader(std::span<const uint8_t> head, uint64_t fileSize,
                                                 const std::string& fileName, size_t& dataPos);
    void readSamplesFromFile() const;
};

} // namespace hr
