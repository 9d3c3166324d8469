// Feeds bytes to the game's reader of the preference store file (see Readers.h); any problem it reports aborts.
#include <cstdio>
#include <cstdlib>

#include "Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = hr::fuzz::readPrefsStore(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "prefs_store: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
