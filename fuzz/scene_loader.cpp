// Feeds bytes to the scene loader twice: as a scene file and as an object template, with every
// component type registered and the game's content folder behind them, so the templates, clips
// and materials an input names resolve as in the game. What builds is started and run a little.
#include <cstdio>
#include <cstdlib>

#include "Harness.h"

namespace {

void check(const hr::fuzz::Outcome& o, const std::string& file) {
    if (o.built || hr::fuzz::namesFileAndPath(o.error, file)) return;
    std::fprintf(stderr, "load error names no file and JSON path: %s\n", o.error.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The content reader refuses deeper nesting before it parses (copying such a value recurses).
    if (hr::jsonNesting(data, size) > hr::kMaxJsonNesting) return 0;
    nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0; // malformed JSON stops in the parser, before the loader
    check(hr::fuzz::loadAsScene(j), hr::fuzz::kSceneFile);
    check(hr::fuzz::loadAsTemplate(j), hr::fuzz::kTemplateFile);
    return 0;
}
