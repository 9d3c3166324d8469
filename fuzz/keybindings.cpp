// Feeds bytes to the game's reader of keybindings.json (see Readers.h); any problem it reports aborts.
#include <cstdio>
#include <cstdlib>

#include "Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = hr::fuzz::readKeyBindings(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "keybindings: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
