#include "system/file_replace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most files one call replaces.
constexpr std::size_t kMaxFiles = 4;

// Room for "." + name + "." + pid + "." + attempt.
constexpr std::size_t kScratchNameSize = 256;

struct Scratch {
    char name[kScratchNameSize];
    int fd;
    bool exists;
};

// What stands at a name now, and whether it may be replaced.
// Returns 0 or the errno value that refuses it; keepMode is set to the
// permission bits to keep, or -1 for a new file's.
int inspectTarget(const char* name, int& keepMode)
{
    keepMode = -1;
    struct stat status {};
    if (lstat(name, &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    if (S_ISREG(status.st_mode)) {
        // A file the user could not open for writing stays as it is.
        if (access(name, W_OK) != 0) {
            return errno;
        }
        keepMode = static_cast<int>(status.st_mode & 07777);
    }
    return 0;
}

// Creates a scratch file beside name with a name no other run uses. Opened
// with 0666 so that the umask shapes a new file's mode, as for any file.
int createScratch(const char* name, Scratch& scratch)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int length = std::snprintf(scratch.name, sizeof scratch.name, ".%s.%ld.%d", name,
                                         static_cast<long>(getpid()), attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof scratch.name) {
            return ENAMETOOLONG;
        }
        scratch.fd = open(scratch.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (scratch.fd >= 0) {
            scratch.exists = true;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Fills one scratch file and closes it; 0 or the errno of the failed call.
int fillScratch(const Replacement& file, int keepMode, Scratch& scratch)
{
    int error = createScratch(file.name, scratch);
    if (error != 0) {
        return error;
    }
    if (keepMode >= 0 && fchmod(scratch.fd, static_cast<mode_t>(keepMode)) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(scratch.fd, file.bytes, file.size);
    }
    if (close(scratch.fd) != 0 && error == 0) {
        error = errno;
    }
    scratch.fd = -1;
    return error;
}

// Holds an exclusive lock on the current directory for as long as it lives.
// A directory that cannot be locked (some network file systems) is replaced
// into without one.
class DirectoryLock {
public:
    DirectoryLock() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~DirectoryLock()
    {
        if (fd_ >= 0) {
            close(fd_);  // releases the lock
        }
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int fd_;
};

// Stops and file size signals wait while scratch files exist.
class QuietSignals {
public:
    QuietSignals()
    {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGHUP);
        sigprocmask(SIG_BLOCK, &stops, &previousMask_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previousFileSize_);
    }
    ~QuietSignals()
    {
        sigaction(SIGXFSZ, &previousFileSize_, nullptr);
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    QuietSignals(const QuietSignals&) = delete;
    QuietSignals& operator=(const QuietSignals&) = delete;

private:
    sigset_t previousMask_{};
    struct sigaction previousFileSize_ {};
};

}  // namespace

ReplaceFailure replaceFiles(const Replacement* files, std::size_t count)
{
    if (count > kMaxFiles) {
        return ReplaceFailure{files[0].name, EINVAL};
    }
    int keepModes[kMaxFiles] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const int error = inspectTarget(files[i].name, keepModes[i]);
        if (error != 0) {
            return ReplaceFailure{files[i].name, error};
        }
    }

    const QuietSignals quiet;
    Scratch scratches[kMaxFiles] = {};
    ReplaceFailure failure{nullptr, 0};
    for (std::size_t i = 0; i < count && failure.name == nullptr; ++i) {
        const int error = fillScratch(files[i], keepModes[i], scratches[i]);
        if (error != 0) {
            failure = ReplaceFailure{files[i].name, error};
        }
    }
    if (failure.name == nullptr) {
        const DirectoryLock lock;
        for (std::size_t i = 0; i < count && failure.name == nullptr; ++i) {
            if (rename(scratches[i].name, files[i].name) != 0) {
                failure = ReplaceFailure{files[i].name, errno};
            } else {
                scratches[i].exists = false;
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (scratches[i].exists) {
            unlink(scratches[i].name);
        }
    }
    return failure;
}
