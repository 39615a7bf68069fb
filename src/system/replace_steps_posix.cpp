#include "system/replace_steps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replace_steps {

namespace {

// Whether a file's attributes forbid replacing it: append-only or
// immutable, which access() does not tell.
bool appendOnlyOrImmutable(const char* name)
{
#ifdef STATX_ATTR_APPEND
    struct statx status {};
    return statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, 0, &status) == 0 &&
           (status.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
#else
    (void)name;
    return false;
#endif
}

// In a sticky directory only the owner of an entry (or of the directory)
// may rename over it.
bool ownedByAnotherInStickyDirectory(const struct stat& entry)
{
    struct stat directory {};
    const uid_t user = geteuid();
    return user != 0 && stat(".", &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
           entry.st_uid != user && directory.st_uid != user;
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

sigset_t heldMask;
struct sigaction heldFileSize;

}  // namespace

int inspect(const char* name, Target& target)
{
    target = Target{};
    struct stat status {};
    if (lstat(name, &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    target.exists = true;
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    if (ownedByAnotherInStickyDirectory(status)) {
        return EPERM;
    }
    if (!S_ISREG(status.st_mode)) {
        return 0;  // a link, FIFO or device gives way; it is never opened
    }
    target.regularFile = true;
    target.permissions = status.st_mode & 0777;
    // A file the user could not open for writing stays as it is.
    if (access(name, W_OK) != 0) {
        return errno;
    }
    return appendOnlyOrImmutable(name) ? EPERM : 0;
}

int writeNewFile(const char* name, const Target& keep, const char* bytes, std::size_t size)
{
    // 0666, so that the umask shapes a new file's mode, as for any file.
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (keep.regularFile && fchmod(fd, static_cast<mode_t>(keep.permissions)) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(fd, bytes, size);
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int addName(const char* existing, const char* newName)
{
    return linkat(AT_FDCWD, existing, AT_FDCWD, newName, 0) == 0 ? 0 : errno;
}

int moveOver(const char* from, const char* to)
{
    return rename(from, to) == 0 ? 0 : errno;
}

int remove(const char* name)
{
    return unlink(name) == 0 || errno == ENOENT ? 0 : errno;
}

bool exists(const char* name)
{
    struct stat status {};
    return lstat(name, &status) == 0;
}

int openLock(const char* lockName, Lock& lock)
{
    lock.handles[0] = -1;
    lock.handles[1] = -1;
    // Opened without following a link, and without waiting on a FIFO.
    constexpr int kLockFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        lock.handles[0] = directory;
        // The lock file exists where some runs could not open the directory:
        // every run takes it too.
        lock.handles[1] = open(lockName, kLockFileFlags);
        return 0;
    }
    // Created once, and left for the runs to come.
    const int file = open(lockName, kLockFileFlags | O_CREAT, 0666);
    if (file < 0) {
        return errno;
    }
    lock.handles[0] = file;
    return 0;
}

LockState tryLock(Lock& lock, int& error)
{
    LockState state = LockState::absent;
    for (const std::intptr_t handle : lock.handles) {
        if (handle < 0) {
            continue;
        }
        int result = 0;
        while ((result = flock(static_cast<int>(handle), LOCK_EX | LOCK_NB)) != 0 &&
               errno == EINTR) {
        }
        if (result == 0) {
            state = state == LockState::busy ? LockState::busy : LockState::taken;
        } else if (errno == EWOULDBLOCK) {
            state = LockState::busy;
        } else if (errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
            error = errno;
            return LockState::failed;
        }
    }
    return state;
}

void closeLock(Lock& lock)
{
    for (std::intptr_t& handle : lock.handles) {
        if (handle >= 0) {
            close(static_cast<int>(handle));  // releases the lock
            handle = -1;
        }
    }
}

void sleepMilliseconds(int milliseconds)
{
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void holdStops()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
        sigaddset(&stops, stop);
    }
    sigprocmask(SIG_BLOCK, &stops, &heldMask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &heldFileSize);
}

void releaseStops()
{
    sigaction(SIGXFSZ, &heldFileSize, nullptr);
    sigprocmask(SIG_SETMASK, &heldMask, nullptr);
}

void describe(int error, char* text, std::size_t size)
{
    std::snprintf(text, size, "%s", std::strerror(error));
}

}  // namespace replace_steps
