/*
 * Wraps an SDL file stream as a FileReader; the reader owns the stream from the moment it is built
 * and closes it when it is destroyed.
 */
#include "desktop/SdlFileSource.h"

#include <SDL.h>

namespace hr::desktop {

namespace {

class SdlFileReader final : public FileReader {
public:
    explicit SdlFileReader(SDL_RWops* rw) : rw_(rw) {}
    ~SdlFileReader() override { SDL_RWclose(rw_); }
    // A copy would close the same stream a second time.
    SdlFileReader(const SdlFileReader&) = delete;
    SdlFileReader& operator=(const SdlFileReader&) = delete;

    int64_t size() override { return SDL_RWsize(rw_); }
    size_t read(void* into, size_t count) override {
        // SDL_RWread may return short counts (APK assets arrive in pieces): keep asking.
        size_t done = 0;
        auto* bytes = static_cast<unsigned char*>(into);
        while (done < count) {
            const size_t got = SDL_RWread(rw_, bytes + done, 1, count - done);
            // Zero means the end of the file or an error, not told apart here: the caller just
            // gets a total below count.
            if (got == 0) break;
            done += got;
        }
        return done;
    }

private:
    SDL_RWops* rw_;
};

} // namespace

std::unique_ptr<FileReader> SdlFileSource::open(const std::filesystem::path& file) const {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) return nullptr;
    return std::make_unique<SdlFileReader>(rw);
}

} // namespace hr::desktop
