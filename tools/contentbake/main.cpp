// contentbake: bakes every JSON file of a content folder into one file the game reads instead of
// parsing the text (see platform/BakedContent.h).
//   contentbake CONTENT_DIR OUT_FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    // Written aside and renamed, so a game starting meanwhile never reads half a file.
    fs::path tmp = out;
    tmp += ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::fprintf(stderr, "contentbake: %s: cannot be written\n", tmp.string().c_str());
            return 1;
        }
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "contentbake: %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("contentbake: %s, %zu bytes\n", out.filename().string().c_str(), bytes.size());
    return 0;
}
