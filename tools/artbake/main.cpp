// artbake: makes the font's distance atlas and the game's textures once, when the game is built,
// and writes them to one file the desktop game reads at start instead of making them.
//   artbake OUT_FILE
// The font is the one the game finds at run time (DejaVu Sans from fonts-dejavu-core); the game
// checks the file's font against its own and makes everything itself when they differ.
#include <cstdio>
#include <filesystem>
#include <string>

#include "BakedFileOutput.h"
#include "desktop/BakedArt.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: artbake OUT_FILE\n");
        return 2;
    }
    const fs::path out = argv[1];
    hr::desktop::Font font;
    if (!font.loadSystemFont())
        std::fprintf(
            stderr, "artbake: DejaVu Sans not found (package fonts-dejavu-core): baking the built-in font\n");
    std::vector<uint8_t> bytes = hr::desktop::encodeGameArt(hr::desktop::makeGameArt(font));
    if (!hr::tools::writeBakedFile(out, bytes, "artbake")) return 1;
    std::printf("artbake: %s, %zu bytes (font %s)\n", out.filename().string().c_str(), bytes.size(),
                font.hasTrueType() ? font.sourcePath().c_str() : "built in");
    return 0;
}
