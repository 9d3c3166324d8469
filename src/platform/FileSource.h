#pragma once
// Where the engine's content bytes come from. Headless runs and tools read plain files; the SDL
// front end installs a source that opens files through SDL, which on a phone also reaches the
// assets packed inside the app. Everything the engine reads from the content folder (JSON scenes
// and templates, sound clips, baked navigation meshes) goes through one of these.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace hr {

// One file opened for reading.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Length in bytes, or -1 when it cannot be told.
    virtual int64_t size() = 0;
    // Reads up to `count` bytes at the current position; returns how many arrived (0 at the end or
    // on an error).
    virtual size_t read(void* into, size_t count) = 0;
};

class FileSource {
public:
    virtual ~FileSource() = default;
    // Null when the file cannot be opened.
    virtual std::unique_ptr<FileReader> open(const std::filesystem::path& file) const = 0;
};

// Plain files of the operating system.
class PlainFileSource final : public FileSource {
public:
    std::unique_ptr<FileReader> open(const std::filesystem::path& file) const override;
};

} // namespace hr
