#pragma once
// A folder of the test's own under the system's temporary folder, removed with everything in it.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace hr::test {

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& name) {
        path = std::filesystem::temp_directory_path() / ("hr-reliability-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
};

} // namespace hr::test
