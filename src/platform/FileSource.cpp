#include "platform/FileSource.h"

#include <cstdio>

namespace hr {

namespace {

class PlainFileReader final : public FileReader {
public:
    explicit PlainFileReader(std::FILE* f) : f_(f) {}
    ~PlainFileReader() override { std::fclose(f_); }
    PlainFileReader(const PlainFileReader&) = delete;
    PlainFileReader& operator=(const PlainFileReader&) = delete;

    int64_t size() override {
        const long at = std::ftell(f_);
        if (at < 0 || std::fseek(f_, 0, SEEK_END) != 0) return -1;
        const long end = std::ftell(f_);
        if (std::fseek(f_, at, SEEK_SET) != 0) return -1;
        return end;
    }
    size_t read(void* into, size_t count) override { return std::fread(into, 1, count, f_); }

private:
    std::FILE* f_;
};

} // namespace

std::unique_ptr<FileReader> PlainFileSource::open(const std::filesystem::path& file) const {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return nullptr;
    return std::make_unique<PlainFileReader>(f);
}

} // namespace hr
