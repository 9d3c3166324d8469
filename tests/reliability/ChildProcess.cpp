/*
 * Starts the game with fork and exec and collects what it writes through pipes. Both ways of
 * running it build the argument array in the parent and share one child-side set-up, which reports
 * failure by exit code. runGame reads both streams to their end and then reaps the child.
 * RunningGame keeps the child alive between calls: one function moves stderr bytes into a buffer,
 * and the line readers cut complete lines from it. End of file and the reaped state are
 * remembered, so later calls neither read nor wait again.
 */
#include "reliability/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace hr::test {

namespace {

// In the child, between fork and exec: only async-signal-safe calls, failures as exit code 127.
[[noreturn]] void execGame(const Launch& launch, char* const* argv, int outFd, int errFd) {
    // The pipe ends are close-on-exec, but the copies dup2 makes on 1 and 2 are not, so the game
    // inherits only those.
    if (outFd >= 0) dup2(outFd, 1);
    if (errFd >= 0) dup2(errFd, 2);
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(127);
    if (launch.fileSizeLimit) {
        // An ignored signal stays ignored across exec, so the setting reaches the game.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. A failure ends the child, so the game does not run with more rights than the launch
    // asked for.
    if (launch.user) {
        if (setgroups(0, nullptr) != 0 || setgid(*launch.user) != 0 || setuid(*launch.user) != 0) _exit(127);
    }
    execv(argv[0], argv);
    _exit(127);
}

// The returned pointers point into storage, which must outlive them and stay unchanged. They are
// taken only after the last string is in, since a growing vector would move the strings. This
// happens before the fork because allocating is not async-signal-safe. The closing null is what
// execv needs to find the end.
std::vector<char*> argvOf(const Launch& launch, std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(HR_HORSERACE_EXE);
    storage.insert(storage.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

// A final newline adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". Text after the last newline counts as a line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

ChildResult runGame(const Launch& launch) {
    ChildResult result;
    std::vector<std::string> storage;
    std::vector<char*> argv = argvOf(launch, storage);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        result.failure = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) execGame(launch, argv.data(), out[1], err[1]);
    // The parent must drop its write ends, or the reads below would not see end of file after the
    // child exits.
    close(out[1]);
    close(err[1]);
    // Both pipes are polled together: reading one to its end first could leave the child blocked
    // on the other once that pipe is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream no longer wakes the loop
                // while the other is still open.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // Exit code 127 with no output is taken as a failed set-up; a game that silently exited with
    // 127 itself would be reported the same way.
    if (result.exitCode == 127 && result.out.empty() && result.err.empty())
        result.failure = "the game could not be started (exec or set-up in the child failed)";
    return result;
}

RunningGame::RunningGame(const Launch& launch) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argvOf(launch, storage);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) execGame(launch, argv.data(), devNull, err[1]);
    close(err[1]);
    if (devNull >= 0) close(devNull);
    errFd_ = err[0];
    if (pid_ < 0) eof_ = true;
}

RunningGame::~RunningGame() {
    // SIGKILL cannot be caught, so the wait that follows does not depend on the game's
    // cooperation, and it leaves no zombie.
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (errFd_ >= 0) close(errFd_);
}

// Makes one poll and at most one read. False covers a timeout, a poll error and end of file alike,
// so callers look at eof_ to tell the end from a quiet moment.
bool RunningGame::fill(int timeoutMs) {
    if (eof_) return false;
    pollfd fd{errFd_, POLLIN, 0};
    const int ready = poll(&fd, 1, timeoutMs);
    if (ready <= 0) return false;
    char buf[8192];
    const ssize_t n = read(errFd_, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        eof_ = true;
        return false;
    }
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
}

// The timeout covers the whole call, not each read: every pass polls only for the time left. The
// buffer is searched first, so lines already received are still handed out after end of file or
// with a zero timeout.
std::optional<std::string> RunningGame::nextLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (eof_ || left.count() <= 0) return std::nullopt;
        fill(static_cast<int>(left.count()));
    }
}

std::vector<std::string> RunningGame::killAndDrain() {
    // Until it is waited for, a dead child keeps its pid, so the signal cannot reach an unrelated
    // process; waited_ guards the time after that. Bytes already in the pipe survive the kill and
    // are read below. The child is not reaped here.
    if (pid_ > 0 && !waited_) ::kill(pid_, SIGKILL);
    while (!eof_)
        fill(10000);
    std::vector<std::string> lines;
    size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
        lines.push_back(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
    }
    buffer_.clear();
    return lines;
}

// Reaps the child once and keeps the status, so a repeated call returns the same value without
// calling waitpid again.
int RunningGame::wait() {
    if (pid_ <= 0 || waited_) return status_;
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    return status_;
}

} // namespace hr::test
