#include "system/replace_steps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replace_steps {

namespace {

// What one replacement holds open; a process replaces one group at a time.
struct Posix {
    int hidden = -1;   // the private directory
    int working = -1;  // the current directory, where it can be opened for reading
    int lockFile = -1;
    sigset_t heldMask;
    struct sigaction heldFileSize;
};

Posix posix;

ErrorKind kindOf(int code)
{
    switch (code) {
        case 0:
            return ErrorKind::none;
        case ENOENT:
            return ErrorKind::absent;
        case EEXIST:
            return ErrorKind::exists;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::denied;
        case EISDIR:
            return ErrorKind::isDirectory;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::noSpace;
        case EFBIG:
            return ErrorKind::tooLarge;
        case ENAMETOOLONG:
            return ErrorKind::nameTooLong;
        case EINVAL:
            return ErrorKind::invalid;
        case ENOMEM:
            return ErrorKind::noMemory;
        default:
            return ErrorKind::other;
    }
}

int codeOf(ErrorKind kind)
{
    switch (kind) {
        case ErrorKind::none:
            return 0;
        case ErrorKind::absent:
            return ENOENT;
        case ErrorKind::exists:
            return EEXIST;
        case ErrorKind::busy:
            return EWOULDBLOCK;
        case ErrorKind::noLocks:
            return ENOLCK;
        case ErrorKind::denied:
            return EACCES;
        case ErrorKind::isDirectory:
            return EISDIR;
        case ErrorKind::noSpace:
            return ENOSPC;
        case ErrorKind::tooLarge:
            return EFBIG;
        case ErrorKind::nameTooLong:
            return ENAMETOOLONG;
        case ErrorKind::invalid:
            return EINVAL;
        case ErrorKind::noMemory:
            return ENOMEM;
        case ErrorKind::other:
            break;
    }
    return EIO;
}

SystemError systemError(int code)
{
    return SystemError{kindOf(code), code};
}

SystemError lastError()
{
    return systemError(errno);
}

constexpr SystemError kDone{};

int directoryOf(Place place)
{
    return place == Place::hidden ? posix.hidden : AT_FDCWD;
}

void describeStatus(const struct stat& status, Found& found)
{
    found.present = true;
    if (S_ISREG(status.st_mode)) {
        found.kind = FoundKind::file;
    } else if (S_ISDIR(status.st_mode)) {
        found.kind = FoundKind::directory;
    } else if (S_ISLNK(status.st_mode)) {
        found.kind = FoundKind::link;
    } else {
        found.kind = FoundKind::other;
    }
    const uid_t user = geteuid();
    found.ours = status.st_uid == user;
    // A symbolic link's own mode means nothing.
    found.othersMayWrite = !S_ISLNK(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    found.links = static_cast<std::uint32_t>(status.st_nlink);
    found.mode = status.st_mode & 0777;
    found.group = status.st_gid;
    found.owner[0] = '\0';
    if (found.ours) {
        return;
    }
    passwd account{};
    passwd* known = nullptr;
    char buffer[1024];
    if (getpwuid_r(status.st_uid, &account, buffer, sizeof buffer, &known) == 0 &&
        known != nullptr) {
        std::snprintf(found.owner, sizeof found.owner, "%s", known->pw_name);
    } else {
        std::snprintf(found.owner, sizeof found.owner, "%u", static_cast<unsigned>(status.st_uid));
    }
}

// What stands at name in directory, never followed.
SystemError lookAt(int directory, const char* name, Found& found)
{
    found = Found{};
    struct stat status {};
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? kDone : lastError();
    }
    // Removed by another run between the lookup and the reading of its
    // status: the name no longer stands for anything, and a file without a
    // name is no stranger's.
    if (status.st_nlink == 0) {
        return kDone;
    }
    describeStatus(status, found);
    return kDone;
}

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
        const ssize_t written = ::write(fd, bytes, size);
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

// A file system that cannot sync (EINVAL) has nothing more to do.
SystemError synced(int result)
{
    return result == 0 || errno == EINVAL ? kDone : lastError();
}

// Opens a regular file of directory for reading, never following a link
// or waiting on a FIFO: -1 with errno ENOENT for anything else.
int openRegular(int directory, const char* name)
{
    const int fd =
        openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            errno = ENOENT;
        }
        return -1;
    }
    struct stat status {};
    int error = 0;
    if (fstat(fd, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = ENOENT;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

SystemError stepOpenPrivate(void* /*context*/, const char* name, Found& found, bool& made)
{
    found = Found{};
    made = mkdirat(AT_FDCWD, name, 0700) == 0;
    if (!made && errno != EEXIST) {
        return lastError();
    }
    const int fd =
        openat(AT_FDCWD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Not a directory of the user's, or a link: found says what, for
        // the refusal.
        if (lookAt(AT_FDCWD, name, found).kind == ErrorKind::none && found.present &&
            (found.kind != FoundKind::directory || !found.ours)) {
            return kDone;
        }
        found.present = true;
        return systemError(error);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        found.present = true;
        return systemError(error);
    }
    describeStatus(status, found);
    // A umask that takes the user's own rights away would leave the
    // directory unusable.
    if (made && (status.st_mode & S_IRWXU) != S_IRWXU) {
        fchmod(fd, (status.st_mode & 07777) | S_IRWXU);
    }
    posix.hidden = fd;
    posix.working = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return kDone;
}

SystemError stepLook(void* /*context*/, Place place, const char* name, Found& found)
{
    return lookAt(directoryOf(place), name, found);
}

SystemError stepReplaceable(void* /*context*/, const char* name, Found& found)
{
    found = Found{};
    struct stat status {};
    if (fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? kDone : lastError();
    }
    describeStatus(status, found);
    if (S_ISDIR(status.st_mode)) {
        return systemError(EISDIR);
    }
    if (ownedByAnotherInStickyDirectory(status)) {
        return systemError(EPERM);
    }
    if (!S_ISREG(status.st_mode)) {
        return kDone;  // a link, FIFO or device gives way; it is never opened
    }
    // A file the user could not open for writing stays as it is.
    if (access(name, W_OK) != 0) {
        return lastError();
    }
    return appendOnlyOrImmutable(name) ? systemError(EPERM) : kDone;
}

SystemError stepSummarize(void* /*context*/, Place place, const char* name, Summary& summary)
{
    summary = Summary{};
    const int fd = openRegular(directoryOf(place), name);
    if (fd < 0) {
        return lastError();
    }
    char buffer[16384];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        summary.crc = crc32(buffer, static_cast<std::size_t>(got), summary.crc);
        summary.size += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return systemError(error);
}

SystemError stepRead(void* /*context*/, const char* name, char* bytes, std::size_t capacity,
                     std::size_t& size)
{
    size = 0;
    const int fd = openRegular(posix.hidden, name);
    if (fd < 0) {
        return lastError();
    }
    int error = 0;
    while (size < capacity) {
        const ssize_t got = ::read(fd, bytes + size, capacity - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return systemError(error);
}

SystemError stepWrite(void* /*context*/, const char* name, const Found* keep, const char* bytes,
                      std::size_t size)
{
    // 0666, so that the umask shapes a new file's mode, as for any file.
    const int fd =
        openat(posix.hidden, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return lastError();
    }
    int error = 0;
    if (keep != nullptr) {
        auto permissions = static_cast<mode_t>(keep->mode);
        struct stat created {};
        if (fstat(fd, &created) != 0) {
            error = errno;
        } else if (created.st_gid != keep->group &&
                   fchown(fd, static_cast<uid_t>(-1), keep->group) != 0) {
            if (errno == EPERM) {
                permissions &= ~static_cast<mode_t>(S_IRWXG);  // no other group gains access
            } else {
                error = errno;
            }
        }
        if (error == 0 && fchmod(fd, permissions) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        error = writeAll(fd, bytes, size);
    }
    if (error == 0 && fdatasync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return systemError(error);
}

SystemError stepMark(void* /*context*/, const char* name, bool exclusive, Found& found)
{
    found = Found{};
    const int fd = openat(
        posix.hidden, name,
        O_WRONLY | O_CREAT | (exclusive ? O_EXCL : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        (void)lookAt(posix.hidden, name, found);
        return systemError(error);
    }
    struct stat status {};
    int error = fstat(fd, &status) == 0 ? 0 : errno;
    if (error == 0) {
        describeStatus(status, found);
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return systemError(error);
}

SystemError stepRemove(void* /*context*/, const char* name)
{
    return unlinkat(posix.hidden, name, 0) == 0 || errno == ENOENT ? kDone : lastError();
}

SystemError stepInstall(void* /*context*/, const char* name)
{
    return renameat(posix.hidden, name, AT_FDCWD, name) == 0 ? kDone : lastError();
}

// Where the current directory cannot be opened for reading (mode 0333), it
// cannot be synced by itself: the whole file system that holds it and the
// private directory is synced in its place.
SystemError stepSync(void* /*context*/, Place place)
{
    if (place == Place::hidden) {
        return synced(fsync(posix.hidden));
    }
    return posix.working >= 0 ? synced(fsync(posix.working)) : synced(syncfs(posix.hidden));
}

SystemError stepOpenLock(void* /*context*/, const char* name, Found& found)
{
    found = Found{};
    // Read and write: a network file system that emulates flock may lock
    // only a file opened for writing.
    const int fd =
        openat(posix.hidden, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // Not a file of the user's: found says what, for the refusal.
        if (lookAt(posix.hidden, name, found).kind == ErrorKind::none && found.present &&
            (found.kind != FoundKind::file || !found.ours)) {
            return kDone;
        }
        return systemError(error);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return systemError(error);
    }
    describeStatus(status, found);
    posix.lockFile = fd;
    return kDone;
}

int flockNow(int fd, int operation)
{
    int result = 0;
    while ((result = flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result == 0 ? 0 : errno;
}

SystemError stepLock(void* /*context*/)
{
    const int error = flockNow(posix.lockFile, LOCK_EX | LOCK_NB);
    switch (error) {
        case 0:
            return kDone;
        case EWOULDBLOCK:
            return SystemError{ErrorKind::busy, error};
        // What flock answers where the file system offers no lock.
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS:
        case EINVAL:
            return SystemError{ErrorKind::noLocks, error};
        default:
            return systemError(error);
    }
}

void stepUnlock(void* /*context*/)
{
    flockNow(posix.lockFile, LOCK_UN);
}

void stepPause(void* /*context*/, int milliseconds)
{
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void stepHoldStops(void* /*context*/)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
        sigaddset(&stops, stop);
    }
    sigprocmask(SIG_BLOCK, &stops, &posix.heldMask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &posix.heldFileSize);
}

void stepReleaseStops(void* /*context*/)
{
    sigaction(SIGXFSZ, &posix.heldFileSize, nullptr);
    sigprocmask(SIG_SETMASK, &posix.heldMask, nullptr);
}

void stepClose(void* /*context*/)
{
    for (int* fd : {&posix.lockFile, &posix.hidden, &posix.working}) {
        if (*fd >= 0) {
            ::close(*fd);  // a lock file's lock goes with it
            *fd = -1;
        }
    }
}

}  // namespace

System systemSteps()
{
    return System{&posix,        stepOpenPrivate,  stepLook, stepReplaceable, stepSummarize,
                  stepRead,      stepWrite,        stepMark, stepRemove,      stepInstall,
                  stepSync,      stepOpenLock,     stepLock, stepUnlock,      stepPause,
                  stepHoldStops, stepReleaseStops, stepClose};
}

char separator()
{
    return '/';
}

void describe(SystemError error, char* text, std::size_t size)
{
    const int code = error.code != 0 ? error.code : codeOf(error.kind);
    std::snprintf(text, size, "%s", std::strerror(code));
}

}  // namespace replace_steps
