#pragma once

// What the tests of runs that are killed, stopped or held up share: a
// tracer (Debian's strace) that stops, kills or fails a run at a chosen
// system call, a look at the program's process, and waits for what a test
// expects, never for a fixed time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace testing_support {

// strace from the PATH, or empty.
inline std::string strace()
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / "strace";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

// Why a run cannot be traced here, or empty.
inline std::string whyNotTraced()
{
    if (std::string(SUNPATH_RUNNER).size() > 0) {
        return "the program runs under an emulator, whose system calls are not its own";
    }
    if (strace().empty()) {
        return "strace is missing (apt-get install strace)";
    }
    return "";
}

// The same launch, under strace with the given options. The tracer and the
// program form a process group of their own, so that a stop signal (Ctrl-Z)
// stops the program wherever the tests run.
inline Launch traced(Launch l, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"-qq"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(l.binary);
    arguments.insert(arguments.end(), l.arguments.begin(), l.arguments.end());
    l.arguments = arguments;
    l.binary = strace();
    // LeakSanitizer cannot look for leaks in a traced process.
    l.prepare = [previous = l.prepare] {
        if (previous) {
            previous();
        }
        setpgid(0, 0);
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    };
    return l;
}

// Polls until what a test waits for has happened, or a minute has gone by
// (then the test fails: what it waited for never came).
inline bool waitUntil(const std::function<bool()>& happened)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!happened()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The program's process under a tracer: the tracer's only child, or -1.
inline pid_t childOf(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid;
        std::string name;
        std::string state;
        pid_t ppid = 0;
        if (stat >> pid >> name >> state >> ppid && ppid == parent) {
            return static_cast<pid_t>(std::stoi(pid));
        }
    }
    return -1;
}

// Whether a process has the directory open: a run does from its first try of
// the lock on.
inline bool holdsDirectory(pid_t pid, const std::filesystem::path& directory)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(directory, error);
    const std::filesystem::path fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == wanted) {
            return true;
        }
    }
    return false;
}

// Whether another program could take the directory's lock now.
inline bool directoryLockIsFree(const std::filesystem::path& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return free;
}

// Holds the lock that runs take on a directory, as any program may.
class HeldLock {
public:
    explicit HeldLock(const std::filesystem::path& directory)
        : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Whatever a test does, a program it stopped does not stay behind.
class Reaper {
public:
    Reaper() = default;
    ~Reaper()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
        }
    }
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;
    void watch(pid_t pid) { pid_ = pid; }
    void forget() { pid_ = -1; }

private:
    pid_t pid_ = -1;
};

}  // namespace testing_support
