// Every committed seed of the readers' fuzzers, the hostile cases among them, read as the fuzzer
// reads it: the normal suite holds what the fuzzers start from.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzzregress/ReaderTable.h"

namespace hr::fuzz {
namespace {

TEST(FuzzSeeds, EveryReaderTakesEverySeedCleanly) {
    namespace fs = std::filesystem;
    for (const Reader& r : kReaders) {
        const fs::path dir = fs::path(HR_SOURCE_DIR) / "fuzz/corpus" / r.target;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        int seeds = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            SCOPED_TRACE(std::string(r.target) + "/" + e.path().filename().string());
            const std::string bytes = fileBytes(e.path());
            EXPECT_EQ(r.read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
            ++seeds;
        }
        EXPECT_GT(seeds, 0) << r.target;
    }
}

} // namespace
} // namespace hr::fuzz
