// Feeds bytes to the game's reader of an animator graph (see Readers.h); any problem it reports aborts.
#include <cstdio>
#include <cstdlib>

#include "Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = hr::fuzz::readAnimatorGraph(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "animator_graph: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
