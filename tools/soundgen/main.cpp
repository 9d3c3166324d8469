// soundgen OUTDIR: synthesizes every game clip into OUTDIR as <name>.wav, then reads each file back
// and checks it, exiting non-zero if anything is off.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Clips.h"
#include "Dsp.h"
#include "Wav.h"

namespace hr::soundgen {
namespace {

// A factor of about 0.708, which puts the loudest sample near 23197 of 32767. That headroom is why
// verify() can treat any sample at full scale as clipped.
constexpr double kPeakDb = -3.0;
// Below this a clip is effectively silent (or a lone spike) after peak normalisation.
constexpr double kQuietestRmsDb = -36.0;

// `clip` points into the vector built in run(), which must outlive these records and must not grow
// while they exist. `samples` keeps what was meant to be written, so the file can be compared with
// it.
struct Written {
    const ClipSpec* clip;
    std::filesystem::path path;
    std::vector<std::int16_t> samples;
};

// The name becomes a file name, so dots, slashes, spaces and capitals are all refused.
bool validName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// One-shots get short fades so they never start or stop with a click; loops instead start on a
// zero crossing so the wrap is as smooth as the rest of the signal.
Signal finish(const ClipSpec& clip, Signal s) {
    if (clip.loop) {
        rotateToZeroCrossing(s, 0.025);
    } else {
        fadeIn(s, 0.0005);
        fadeOut(s, 0.01);
    }
    // Scaling comes last because a fade can lower the loudest sample; done earlier, the clip could
    // miss the target peak. It multiplies, so ends faded to zero stay at zero.
    scaleToPeak(s, dbToGain(kPeakDb));
    return s;
}

// Average size of the jump between neighbouring samples: 0, 3, 1 gives (3 + 2) / 2 = 2.5. `count`
// must be at least 2, since count samples have count - 1 jumps.
double meanStep(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = from + 1; i < from + count; ++i)
        sum += std::abs(s[i] - s[i - 1]);
    return sum / static_cast<double>(count - 1);
}

// Reads the file back as a loader would and checks format, size, content and levels.
std::vector<std::string> verify(const Written& w) {
    std::vector<std::string> problems;
    auto problem = [&](const std::string& what) { problems.push_back(w.path.string() + ": " + what); };
    WavFile f;
    try {
        f = readWav(w.path);
    } catch (const std::exception& e) {
        // The reader's message already names the file, so it is added without the path prefix that
        // problem() puts on.
        problems.push_back(e.what());
        return problems;
    }
    if (f.format != 1) problem("format " + std::to_string(f.format) + ", expected 1 (PCM)");
    if (f.channels != kWavChannels) problem("channels " + std::to_string(f.channels) + ", expected 1");
    if (f.sampleRate != kSampleRate)
        problem("sample rate " + std::to_string(f.sampleRate) + ", expected 22050");
    if (f.bitsPerSample != kWavBits) problem("bits " + std::to_string(f.bitsPerSample) + ", expected 16");
    if (f.blockAlign != 2) problem("block align " + std::to_string(f.blockAlign) + ", expected 2");
    if (f.byteRate != 2u * kSampleRate)
        problem("byte rate " + std::to_string(f.byteRate) + ", expected 44100");
    if (f.dataOffset != kWavHeaderBytes)
        problem("samples start at byte " + std::to_string(f.dataOffset) + ", expected 44");
    if (f.fileBytes != kWavHeaderBytes + 2 * w.samples.size())
        problem("file is " + std::to_string(f.fileBytes) + " bytes, expected " +
                std::to_string(kWavHeaderBytes + 2 * w.samples.size()));
    if (f.samples != w.samples) problem("samples read back differ from the samples written");
    // Levels are judged only when the file matches what was written; otherwise they would just add
    // follow-on messages.
    if (!problems.empty()) return problems;

    const auto& s = f.samples;
    // The seam check below reads windows of 256 samples at both ends, so a shorter clip has to
    // stop here.
    if (s.size() < 256) return {w.path.string() + ": only " + std::to_string(s.size()) + " samples"};
    double peak = 0.0;
    double energy = 0.0;
    int railHits = 0;
    for (std::int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<double>(v)));
        energy += static_cast<double>(v) * v;
        if (v >= 32767 || v <= -32767) ++railHits;
    }
    const double peakDb = gainToDb(peak / 32767.0);
    const double rmsDb = gainToDb(std::sqrt(energy / static_cast<double>(s.size())) / 32767.0);
    if (std::fabs(peakDb - kPeakDb) > 0.2) problem("peak " + std::to_string(peakDb) + " dBFS, expected -3");
    if (railHits > 0) problem(std::to_string(railHits) + " clipped samples");
    if (rmsDb < kQuietestRmsDb) problem("RMS " + std::to_string(rmsDb) + " dBFS, too quiet");
    if (w.clip->loop) {
        // The wrap from the last sample to the first must be no rougher than the signal near it.
        const double wrap = std::abs(s.front() - s.back());
        const double local = 0.5 * (meanStep(s, 0, 256) + meanStep(s, s.size() - 256, 256));
        // The limit scales with how lively the signal is: where it moves 100 per sample, a seam of
        // up to 316 passes. The extra 16 keeps a nearly still signal from failing over a tiny
        // step.
        if (wrap > 3.0 * local + 16.0)
            problem("loop seam jumps by " + std::to_string(static_cast<int>(wrap)) +
                    " where the signal moves " + std::to_string(static_cast<int>(local)) + " per sample");
        // 328 is about 1% of full scale.
        if (std::abs(s.front()) > 328)
            problem("loop starts at " + std::to_string(s.front()) + ", not near zero");
    } else if (s.front() != 0 || s.back() != 0) {
        problem("one-shot does not start and end on silence (" + std::to_string(s.front()) + ", " +
                std::to_string(s.back()) + ")");
    }
    return problems;
}

// Returns 0 when all is well and 1 on any failure. Every clip is written before the first is
// verified, so bad files are all reported in one run, while an exception during rendering or
// writing stops at once.
int run(const std::filesystem::path& outDir) {
    std::vector<ClipSpec> clips;
    addEffectClips(clips);
    addMusicClips(clips);

    std::set<std::string_view> names;
    for (const ClipSpec& c : clips) {
        // insert() reports false for a name already in the set; without this test, the second clip
        // would overwrite the first one's file.
        if (!validName(c.name) || !names.insert(c.name).second) {
            std::fprintf(stderr, "soundgen: clip name '%.*s' is not a unique lowercase resource name\n",
                         static_cast<int>(c.name.size()), c.name.data());
            return 1;
        }
    }

    std::error_code ec;
    // A directory that already exists is not an error here, so the tool can be run again on the
    // same folder.
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "soundgen: %s: cannot create directory: %s\n", outDir.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    std::vector<Written> written;
    for (const ClipSpec& c : clips) {
        Written w{&c, outDir / (std::string(c.name) + ".wav"), {}};
        try {
            // Each clip has its own generator seeded from its name, so adding or reordering clips
            // leaves the noise in the others alone, while renaming a clip may change it.
            Rng rng(seedFromName(c.name));
            w.samples = toPcm16(finish(c, c.make(rng)));
            writeWav(w.path, w.samples);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "soundgen: clip %.*s: %s\n", static_cast<int>(c.name.size()), c.name.data(),
                         e.what());
            return 1;
        }
        written.push_back(std::move(w));
    }

    int failures = 0;
    std::uintmax_t totalBytes = 0;
    std::printf("%-22s %8s %9s %9s  %s\n", "clip", "seconds", "peak dB", "rms dB", "");
    for (const Written& w : written) {
        for (const std::string& p : verify(w)) {
            std::fprintf(stderr, "soundgen: %s\n", p.c_str());
            ++failures;
        }
        double peak = 0.0;
        double energy = 0.0;
        // The table is computed from the samples in memory, so a clip gets its row even when its
        // file could not be read back.
        for (std::int16_t v : w.samples) {
            peak = std::max(peak, std::abs(static_cast<double>(v)));
            energy += static_cast<double>(v) * v;
        }
        totalBytes += kWavHeaderBytes + 2 * w.samples.size();
        std::printf("%-22.*s %8.3f %9.2f %9.2f  %.*s\n", static_cast<int>(w.clip->name.size()),
                    w.clip->name.data(), static_cast<double>(w.samples.size()) / kSampleRate,
                    gainToDb(peak / 32767.0),
                    gainToDb(std::sqrt(energy / static_cast<double>(w.samples.size())) / 32767.0),
                    static_cast<int>(w.clip->what.size()), w.clip->what.data());
    }
    std::printf("%zu clips, %.1f KiB, 16-bit PCM mono %d Hz\n", written.size(), totalBytes / 1024.0,
                kSampleRate);
    if (failures > 0) {
        std::fprintf(stderr, "soundgen: %d problem(s) in the written files\n", failures);
        return 1;
    }
    return 0;
}

} // namespace
} // namespace hr::soundgen

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUTDIR\n  writes every game sound into OUTDIR as <name>.wav\n");
        // Exit code 2 marks wrong usage, apart from the 1 that run() returns for failures.
        return 2;
    }
    return hr::soundgen::run(argv[1]);
}
