// navbake: bakes the navigation mesh of every level and writes it beside the level template
// (content/Levels/Level7.nav), where the game reads it instead of baking while the level loads.
//   navbake CONTENT_DIR [--check]
// --check writes nothing and fails when a file is missing or differs from a fresh bake.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "navbake/NavBake.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--check")) {
        std::cerr << "usage: navbake CONTENT_DIR [--check]\n";
        return 2;
    }
    const bool check = argc == 3;
    const fs::path content = argv[1];
    try {
        auto levels = hr::navbake::bakeLevels(content.string());
        int changed = 0;
        for (auto& l : levels) {
            fs::path p = content / l.file;
            std::ifstream in(p, std::ios::binary);
            std::vector<uint8_t> old;
            if (in) old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in && old == l.bytes) continue;
            ++changed;
            if (check) {
                std::cerr << l.file << ": " << (in ? "differs from a fresh bake" : "missing") << "\n";
                continue;
            }
            std::ofstream out(p, std::ios::binary);
            out.write(reinterpret_cast<const char*>(l.bytes.data()),
                      static_cast<std::streamsize>(l.bytes.size()));
            if (!out) throw hr::navbake::BakeError(l.file + ": cannot be written");
        }
        std::cout << levels.size() << " navigation meshes, " << changed
                  << (check ? " out of date\n" : " written\n");
        return check && changed ? 1 : 0;
    } catch (const hr::navbake::BakeError& e) {
        std::cerr << "navbake: " << e.what() << "\n";
        return 1;
    }
}
