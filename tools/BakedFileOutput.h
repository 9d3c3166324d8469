#pragma once
// How the build's bake tools put their file in place: written aside and renamed, so a game
// starting meanwhile never reads half a file. A failure is one line on stderr, prefixed `tool`.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace hr::tools {

inline bool writeBakedFile(const std::filesystem::path& out, const std::vector<uint8_t>& bytes,
                           const char* tool) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    fs::path tmp = out;
    tmp += ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::fprintf(stderr, "%s: %s: cannot be written\n", tool, tmp.string().c_str());
            return false;
        }
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, out.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

} // namespace hr::tools
