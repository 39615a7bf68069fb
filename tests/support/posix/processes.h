#pragma once

// What a test may see of another process of its own, through /proc, and
// how it waits for what that process should come to do.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace testing_support {

// Whether a process has a file or a directory open: a run has its lock
// file open from its first try of the lock on.
inline bool holdsOpen(pid_t pid, const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(path, error);
    const std::filesystem::path fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == wanted) {
            return true;
        }
    }
    return false;
}

// Polls, a few milliseconds apart, until what a test waits for has
// happened, or a minute has gone by (then the test fails: what it waited
// for never came).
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

}  // namespace testing_support
