#pragma once
// Running the real game binary from a test: no shell in between, arguments passed as they are, and
// the hostile conditions (a file size limit, another user) set up in the child before it starts.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hr::test {

struct Launch {
    std::vector<std::string> args{}; // after the program name
    std::filesystem::path cwd{};     // empty: the test's own
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored so a write past it fails with EFBIG instead of
    // killing the game: what a full disk looks like to the writer.
    std::optional<unsigned long> fileSizeLimit{};
    std::optional<uid_t> user{}; // run as this user (and its group id) instead of root
};

struct ChildResult {
    int exitCode = -1; // -1 when it did not exit normally
    int signal = 0;    // the signal that ended it, if one did
    std::string out;
    std::string err;
    std::string failure; // set when the child could not be started at all
};

// Runs HR_HORSERACE_EXE as the launch says and waits for it.
ChildResult runGame(const Launch& launch);

// A running game whose stderr is read line by line while it runs (stdout is discarded).
class RunningGame {
public:
    explicit RunningGame(const Launch& launch);
    ~RunningGame();
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    bool started() const { return pid_ > 0; }
    // The next complete stderr line, or nothing on end of file or when the timeout passes first.
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout);
    bool atEnd() const { return eof_; }
    // SIGKILL, then every complete line it wrote before dying; the torn last line, if any, is dropped.
    std::vector<std::string> killAndDrain();
    // Waits for the child; returns the raw wait status.
    int wait();

private:
    bool fill(int timeoutMs);

    pid_t pid_ = -1;
    int errFd_ = -1;
    std::string buffer_;
    bool eof_ = false;
    bool waited_ = false;
    int status_ = 0;
};

// Lines of text, without their newlines.
std::vector<std::string> splitLines(const std::string& text);

} // namespace hr::test
