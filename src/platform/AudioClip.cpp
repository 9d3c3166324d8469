/*
 * Turns RIFF/WAVE files into clips in two stages: the header is checked at load time, and the
 * samples are converted to 16-bit when samples() first needs them. load() reads the first 4096
 * bytes and hands them to readHeader(), which walks the chunks and returns a clip with its format
 * and sample count, or null when it needs more of the file. The clip then keeps either a file
 * source to read from later or the bytes themselves. samples() consumes whichever it has, through
 * readSamplesFromFile() in the first case, and from then on returns the finished buffer. dataPos_
 * ties the stages together: it is the offset of the first sample within file_.
 */
#include "platform/AudioClip.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/LoadError.h"
#include "platform/Resources.h"

namespace hr {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Builds the value byte by byte, so it works at an odd address and on a machine of either byte
// order: bytes 0x44 0xAC give 0xAC44, which is 44100.
uint16_t read16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t read32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Compares exactly four bytes, case and blanks included, so the trailing space in "fmt " counts.
bool isId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// A four-character code as it can be shown in a message, unprintable bytes escaped.
std::string showId(const uint8_t* p, size_t n = 4) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The quote is escaped too, because the messages put the code between single quotes.
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '\'') {
            s += char(p[i]);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", p[i]);
            s += buf;
        }
    }
    return s;
}

struct Fmt {
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
    uint16_t subFormat = 0; // extensible files: the first two bytes of the sub-format GUID
};

} // namespace

// Has three outcomes: a LoadError for a file that can't be used, null when `head` ends too early,
// or a clip with no samples yet. `dataStart` is written only in the last case. Once the file has
// 12 bytes or more, `head` must hold at least the first 12, as they are read without a further
// check.
std::shared_ptr<AudioClip> AudioClip::readHeader(std::span<const uint8_t> head, uint64_t fileSize,
                                                 const std::string& fileName, size_t& dataStart) {
    auto fail = [&](const std::string& what) -> LoadError { return LoadError(fileName + ": " + what); };
    const uint8_t* b = head.data();
    const uint64_t size = fileSize;

    if (size < 12) throw fail("too short to be a WAV file (" + std::to_string(size) + " bytes)");
    if (!isId(b, "RIFF")) {
        if (isId(b, "RIFX")) throw fail("big-endian RIFX files are not supported");
        throw fail("not a RIFF/WAVE file (it starts with '" + showId(b) + "')");
    }
    if (!isId(b + 8, "WAVE")) throw fail("a RIFF file but not WAVE (form type '" + showId(b + 8) + "')");

    // Writers that stream often leave the RIFF size wrong, so the chunks are walked to the end of
    // the file; bytes past the declared size are only read while "fmt " or "data" is still missing.
    const uint64_t end = size;
    const uint64_t have = std::min<uint64_t>(head.size(), size);
    // The declared size leaves out the 8 bytes of id and size before it. The sum is 64-bit, so a
    // declared 0xFFFFFFFF doesn't wrap round to a small end.
    const uint64_t riffEnd = uint64_t(read32(b + 4)) + 8;

    bool haveFmt = false, haveData = false;
    Fmt fmt;
    uint64_t dataPos = 0, dataSize = 0;
    uint64_t pos = 12;
    while (pos + 8 <= end) {
        // Must come before the null return below: in a common file the samples run far past
        // `head`, and this break lets the header do without a full read.
        if (pos >= riffEnd && haveFmt && haveData) break; // appended junk, such as a tag block
        // With a 4096-byte head, a 5000-byte chunk at byte 12 puts the next chunk header at 5020,
        // so the caller has to come back with more bytes.
        if (pos + 8 > have) return nullptr;
        const uint8_t* id = b + pos;
        uint64_t chunkSize = read32(b + pos + 4);
        uint64_t body = pos + 8;
        bool isFmt = isId(id, "fmt "), isData = isId(id, "data");
        if (body + chunkSize > end) {
            if (isData)
                throw fail("truncated data chunk at byte " + std::to_string(pos) + ": it declares " +
                           std::to_string(chunkSize) + " bytes but only " + std::to_string(end - body) +
                           " follow");
            // A damaged trailer after everything we need is harmless.
            if (haveFmt && haveData && !isFmt) break;
            throw fail("chunk '" + showId(id) + "' at byte " + std::to_string(pos) + " declares " +
                       std::to_string(chunkSize) + " bytes but only " + std::to_string(end - body) +
                       " follow");
        }
        // The first "fmt " and the first "data" count; later ones are stepped over.
        if (isFmt && !haveFmt) {
            if (body + chunkSize > have) return nullptr;
            if (chunkSize < 16)
                throw fail("fmt chunk at byte " + std::to_string(pos) + " is " + std::to_string(chunkSize) +
                           " bytes, at least 16 are needed");
            const uint8_t* f = b + body;
            fmt.format = read16(f);
            fmt.channels = read16(f + 2);
            fmt.sampleRate = read32(f + 4);
            fmt.bits = read16(f + 14);
            if (fmt.format == kFormatExtensible) {
                // The extension's own length field sits at offset 16 and must cover 22 bytes: 16 +
                // 2 + 22 = 40.
                if (chunkSize < 40 || read16(f + 16) < 22)
                    throw fail("extensible fmt chunk at byte " + std::to_string(pos) + " is too short (" +
                               std::to_string(chunkSize) + " bytes)");
                fmt.subFormat = read16(f + 24);
            }
            haveFmt = true;
        } else if (isData && !haveData) {
            // Just the position and size are noted, so the samples themselves may lie outside
            // `head`.
            dataPos = body;
            dataSize = chunkSize;
            haveData = true;
        }
        // A 5-byte chunk at byte 12 has its body at 20 and ends at 25; the pad byte moves the next
        // chunk to 26.
        pos = body + chunkSize + (chunkSize & 1); // chunks are padded to an even size
    }

    if (!haveFmt) throw fail("no 'fmt ' chunk");
    if (!haveData) throw fail("no 'data' chunk");
    bool pcm = fmt.format == kFormatPcm || (fmt.format == kFormatExtensible && fmt.subFormat == kFormatPcm);
    if (!pcm)
        throw fail("sample format " +
                   std::to_string(fmt.format == kFormatExtensible ? fmt.subFormat : fmt.format) +
                   " is not integer PCM");
    if (fmt.bits != 8 && fmt.bits != 16)
        throw fail(std::to_string(fmt.bits) + "-bit samples are not supported (8 or 16 bits)");
    if (fmt.channels != 1 && fmt.channels != 2)
        throw fail(std::to_string(fmt.channels) + " channels are not supported (mono or stereo)");
    if (fmt.sampleRate == 0) throw fail("sample rate is 0");
    // Past INT_MAX the rate would turn negative as an int; no recording comes near this bound.
    if (fmt.sampleRate > kMaxSampleRate)
        throw fail("sample rate " + std::to_string(fmt.sampleRate) + " Hz is above the " +
                   std::to_string(kMaxSampleRate) + " Hz a clip may have");

    auto clip = std::make_shared<AudioClip>();
    clip->channels_ = fmt.channels;
    clip->sampleRate_ = static_cast<int>(fmt.sampleRate);
    clip->sourceBits_ = fmt.bits;
    const size_t bytesPerSample = fmt.bits / 8;
    const size_t frameBytes = bytesPerSample * fmt.channels;
    // For 16-bit stereo a frame is 4 bytes, so 1003 bytes of data give 250 frames and a
    // sampleCount_ of 500.
    const size_t frames = size_t(dataSize) / frameBytes; // a partial last frame is dropped
    clip->sampleCount_ = frames * fmt.channels;
    dataStart = size_t(dataPos);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::parseWav(std::span<const uint8_t> bytes, const std::string& fileName) {
    size_t dataPos = 0;
    // Never null here: `head` is the whole file, so no chunk can lie past it.
    std::shared_ptr<AudioClip> clip = readHeader(bytes, bytes.size(), fileName, dataPos);
    const size_t sampleBytes = clip->sampleCount_ * size_t(clip->sourceBits_ / 8);
    // Copies the samples alone, without the header, which is why dataPos_ stays 0 for these clips.
    clip->file_.assign(bytes.begin() + ptrdiff_t(dataPos), bytes.begin() + ptrdiff_t(dataPos + sampleBytes));
    return clip;
}

// Reads the whole file and checks its header afresh, since it may have changed after load(). A
// failure ends up in sampleError_ instead of a LoadError, and file_ stays empty, which samples()
// turns into silence.
void AudioClip::readSamplesFromFile() const {
    std::vector<uint8_t> bytes;
    std::string why;
    std::shared_ptr<AudioClip> again;
    size_t dataPos = 0;
    const FileRead read = readWholeFile(path_, bytes, *source_, kMaxClipFileBytes, &why);
    if (read == FileRead::Ok) {
        try {
            again = readHeader(bytes, bytes.size(), fileName_, dataPos);
        } catch (const LoadError& e) {
            why = e.what();
        }
    } else if (why.empty()) {
        why = read == FileRead::Missing ? "the file is gone" : "it cannot be read";
    }
    // Dropped whether or not the read worked, so the file is tried once.
    source_.reset();
    // An equal data position and sample count, along with readHeader()'s check that the data chunk
    // fits the file, keep the later conversion inside `bytes`.
    if (again && dataPos == dataPos_ && again->channels_ == channels_ && again->sampleRate_ == sampleRate_ &&
        again->sourceBits_ == sourceBits_ && again->sampleCount_ == sampleCount_) {
        file_ = std::move(bytes);
        return;
    }
    sampleError_ = fileName_ + ": changed since it was loaded" + (why.empty() ? "" : " (" + why + ")") +
                   ", so it plays as silence";
}

const std::vector<int16_t>& AudioClip::samples() const {
    // The size doubles as the "already converted" mark. It also spares a clip with no samples from
    // touching its file, and keeps later calls away from the silence branch, as file_ is emptied
    // after conversion.
    if (samples_.size() == sampleCount_) return samples_;
    if (source_) readSamplesFromFile();
    if (file_.empty()) {
        samples_.assign(sampleCount_, 0);
        return samples_;
    }
    samples_.resize(sampleCount_);
    const uint8_t* d = file_.data() + dataPos_;
    if (sourceBits_ == 8) {
        // Moves the midpoint 128 to 0 and scales up: 0 becomes -32768 and 255 becomes 32512.
        for (size_t i = 0; i < sampleCount_; ++i)
            samples_[i] = int16_t((int(d[i]) - 128) * 256); // 8-bit is unsigned
    } else if (std::endian::native == std::endian::little) {
        // The file's byte order is the machine's: one copy.
        std::memcpy(samples_.data(), d, sampleCount_ * sizeof(int16_t));
    } else {
        for (size_t i = 0; i < sampleCount_; ++i)
            samples_[i] = int16_t(read16(d + 2 * i));
    }
    file_ = {};
    return samples_;
}

std::shared_ptr<AudioClip> AudioClip::load(Resources& resources, const std::string& path) {
    return resources.cachedAsset<AudioClip>(kKey, path, [&]() {
        std::filesystem::path file = resources.resolve(path, ".wav");
        const std::string name = path + ".wav";
        auto check = [&](FileRead read, const std::string& why) {
            if (read == FileRead::Missing) {
                std::string hint;
                // Given "sounds/jump.wav", the name looked for is "sounds/jump.wav.wav", hence the
                // hint.
                if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0)
                    hint = " (clip paths leave out the .wav extension)";
                throw LoadError(name + ": file not found in the content folder" + hint);
            }
            if (read == FileRead::Unreadable)
                throw LoadError(name + ": " + (why.empty() ? "cannot be read" : why));
        };
        // A header is some 44 bytes; a few kB leave room for tag chunks before the samples.
        constexpr size_t kHeadBytes = 4096;
        std::vector<uint8_t> bytes;
        uint64_t fileSize = 0;
        std::string why;
        check(
            readFileHead(file, bytes, kHeadBytes, fileSize, resources.fileSource(), kMaxClipFileBytes, &why),
            why);
        size_t dataPos = 0;
        std::shared_ptr<AudioClip> clip = readHeader(bytes, fileSize, name, dataPos);
        if (clip) {
            // file_ stays empty here; source_ and path_ are what samples() will read from.
            clip->source_ = resources.sharedFileSource();
            clip->path_ = std::move(file);
        } else { // the chunks the header needs lie further in: read the file whole once
            check(resources.readFile(file, bytes, kMaxClipFileBytes, &why), why);
            // This second pass has the entire file as `head`, so it gives a clip or throws, never
            // null.
            clip = readHeader(bytes, bytes.size(), name, dataPos);
            clip->file_ = std::move(bytes); // kept whole: no copy of the samples
        }
        clip->fileName_ = name;
        // Counted from the start of the file, which suits both branches: file_ holds the whole
        // file now or will after the later read.
        clip->dataPos_ = dataPos;
        return clip;
    });
}

// Clips named in scene data go through load(), so they share its cache and its errors.
void AudioClip::registerKind(Resources& resources) {
    resources.registerAssetKind(
        kKey, [](Resources& r, const std::string& path) -> std::shared_ptr<Asset> { return load(r, path); });
}

} // namespace hr
