// The files around a store: its header check, its lock, moving a bad one aside, its URI.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/SqlitePrefsInternal.h"

namespace hr::sqliteprefs {

namespace fs = std::filesystem;

namespace {

// A path whose state cannot be read counts as existing, so moveAside() skips names it cannot be
// sure are free. The link itself is examined, so a dangling symlink also counts as taken.
bool existsOrUnknown(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return ec ? ec != std::errc::no_such_file_or_directory : fs::exists(status);
}

} // namespace

// A default Failure means no objection from here, which includes a missing, empty or unreadable
// file.
Failure checkHeader(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    const auto size = fs::file_size(file, ec);
    if (ec || size == 0) return {}; // an empty file is a new database
    char header[100] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(header, sizeof header);
    const auto got = static_cast<std::uintmax_t>(in.gcount());
    if (got < std::min<std::uintmax_t>(size, sizeof header)) return {}; // unreadable: let SQLite say why
    // The 16 bytes are the 15 characters and their terminating zero. This test comes before the
    // length test: 10 bytes of other text are "not a database", while 40 bytes with the right
    // start are "truncated".
    if (std::memcmp(header, "SQLite format 3", 16) != 0)
        return {FailureKind::Unusable, "file is not a database"};
    if (size < sizeof header)
        return {FailureKind::Unusable, "truncated: only " + std::to_string(size) + " bytes"};
    return {};
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// If the size cannot be read, file_size returns its maximum value, so an existing log of unknown
// size counts as holding changes.
bool walHoldsChanges(const fs::path& file) {
    std::error_code ec;
    const fs::path wal = withSuffix(file, "-wal");
    return fs::exists(wal, ec) && fs::file_size(wal, ec) != 0;
}

// Takes the first number that is free for the file and both companions, so the three keep matching
// names. movedTo is set as soon as the main file has moved, even when a companion then fails and
// the result is false.
bool moveAside(const fs::path& path, fs::path& movedTo, std::string& error) {
    static const char* const kCompanions[] = {"-wal", "-shm"};
    for (int n = 1; n < 100000; ++n) {
        const fs::path target = withSuffix(path, ".broken-" + std::to_string(n));
        if (existsOrUnknown(target) || existsOrUnknown(withSuffix(target, "-wal")) ||
            existsOrUnknown(withSuffix(target, "-shm")))
            continue;
        std::error_code ec;
        fs::rename(path, target, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        movedTo = target;
        // A stale -wal left beside a fresh file would be replayed into it, so its move must succeed too.
        for (const char* companion : kCompanions) {
            const fs::path side = withSuffix(path, companion);
            if (!existsOrUnknown(side)) continue;
            fs::rename(side, withSuffix(target, companion), ec);
            if (ec) {
                error = "moved the file to " + target.string() + " but not its " + companion +
                        " file: " + ec.message();
                return false;
            }
        }
        return true;
    }
    error = "no free .broken-<n> name";
    return false;
}

// The returned descriptor carries the lock, so the caller must keep it open for as long as the
// lock is needed. With -1, busy tells a lock held elsewhere from a lock file that could not be
// opened or locked.
int takeStoreLock(const fs::path& file, bool& busy) {
    busy = false;
    const int fd = ::open(withSuffix(file, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    busy = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
}

// Percent-encodes bytes that could be read as URI syntax: a space (0x20) becomes %20 and a
// question mark %3F, so the path cannot run into the query. Unsigned bytes keep isalnum and the
// kHex index valid above 127.
std::string fileUri(const fs::path& file, const char* query) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?" + query;
}

} // namespace hr::sqliteprefs
