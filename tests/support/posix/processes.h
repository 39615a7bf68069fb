#pragma once

// What a test may see of another process of its own, through /proc.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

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

}  // namespace testing_support
