#include "platform/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hr {

namespace {

// A file descriptor read straight into the caller's buffer: no stdio buffer in between, whose
// set-up and last partial block took two more system calls a file.
class PlainFileReader final : public FileReader {
public:
    explicit PlainFileReader(int fd) : fd_(fd) {}
    ~PlainFileReader() override { ::close(fd_); }
    PlainFileReader(const PlainFileReader&) = delete;
    PlainFileReader& operator=(const PlainFileReader&) = delete;

    int64_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return int64_t(st.st_size);
    }
    size_t read(void* into, size_t count) override {
        auto* at = static_cast<char*>(into);
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(fd_, at + got, count - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        return got;
    }

private:
    int fd_;
};

} // namespace

std::unique_ptr<FileReader> PlainFileSource::open(const std::filesystem::path& file) const {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PlainFileReader>(fd);
}

} // namespace hr
