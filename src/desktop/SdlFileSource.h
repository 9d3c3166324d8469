#pragma once
// Content files opened through SDL's file streams. On a desktop these are the same plain files;
// on Android SDL_RWFromFile also opens the assets packed in the app, which plain files cannot.
#include "platform/FileSource.h"

namespace hr::desktop {

class SdlFileSource final : public FileSource {
public:
    std::unique_ptr<FileReader> open(const std::filesystem::path& file) const override;
};

} // namespace hr::desktop
