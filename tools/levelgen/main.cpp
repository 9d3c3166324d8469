// levelgen: expands tools/levelgen/levels.json into the level and scenery templates, the
// materials, and the time limits and coin rewards of the gameplay scene.
//   levelgen DESCRIPTION CONTENT_DIR [--check]
// --check writes nothing and fails when any generated file differs from what CONTENT_DIR holds.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Generator.h"

namespace fs = std::filesystem;
using namespace hr::levelgen;

namespace {

bool readFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--check")) {
        std::cerr << "usage: levelgen DESCRIPTION CONTENT_DIR [--check]\n";
        return 2;
    }
    bool check = argc == 4;
    fs::path content = argv[2];
    try {
        Description d = loadDescription(argv[1]);
        Generated g = generate(d);
        fs::path scene = content / "scenes" / "GamePlay.json";
        std::string sceneText;
        if (!readFile(scene, sceneText)) throw DescriptionError(scene.string() + ": cannot be read");
        g.files.push_back({"scenes/GamePlay.json", patchGamePlay(sceneText, scene.string(), g.stats)});

        int changed = 0;
        for (auto& f : g.files) {
            fs::path p = content / f.path;
            std::string old;
            if (readFile(p, old) && old == f.text) continue;
            ++changed;
            if (check) {
                std::cerr << p.string() << ": differs from the description\n";
                continue;
            }
            fs::create_directories(p.parent_path());
            std::ofstream out(p, std::ios::binary);
            out << f.text;
            if (!out) throw DescriptionError(p.string() + ": cannot be written");
        }
        std::cout << statsTable(g.stats);
        std::cout << g.files.size() << " files, " << changed << (check ? " out of date\n" : " written\n");
        return check && changed ? 1 : 0;
    } catch (const DescriptionError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
