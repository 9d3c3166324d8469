// One fuzzer per reader of Readers.h, built from this file with HR_FUZZ_READER naming the reader
// (see CMakeLists.txt); any problem the reader reports aborts.
#include <cstdio>
#include <cstdlib>

#include "Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = hr::fuzz::HR_FUZZ_READER(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", HR_FUZZ_TARGET, problem.c_str());
        std::abort();
    }
    return 0;
}
