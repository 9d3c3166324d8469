// contentbake: bakes every JSON file of a content folder into one file the game reads instead of
// parsing the text (see platform/BakedContent.h).
//   contentbake CONTENT_DIR OUT_FILE
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BakedFileOutput.h"
#include "platform/BakedContent.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: contentbake CONTENT_DIR OUT_FILE\n");
        return 2;
    }
    const fs::path out = argv[2];
    std::vector<std::string> skipped;
    std::vector<uint8_t> bytes = hr::bakeContentPack(argv[1], &skipped);
    // A file that does not parse stays out: the game reads it as JSON and names the mistake.
    for (const std::string& name : skipped)
        std::fprintf(stderr, "contentbake: %s does not parse: left to be read as JSON\n", name.c_str());
    if (!hr::tools::writeBakedFile(out, bytes, "contentbake")) return 1;
    std::printf("contentbake: %s, %zu bytes\n", out.filename().string().c_str(), bytes.size());
    return 0;
}
