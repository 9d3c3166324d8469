// Feeds bytes to the input-script parser as a script file.
#include <cstdio>
#include <cstdlib>

#include "Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hr::fuzz::Outcome o = hr::fuzz::parseScript(std::string(reinterpret_cast<const char*>(data), size));
    if (!o.built && !hr::fuzz::scriptErrorNamesPlace(o.error)) {
        std::fprintf(stderr, "script error names no file and place: %s\n", o.error.c_str());
        std::abort();
    }
    return 0;
}
