#include "system/replace_steps.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replace_steps {

struct Lock {
    const char* lockFile;
    const char* heldFile;
    bool directoryOpened = false;
    int directory = -1;  // -1 where the directory cannot be opened
    int file = -1;       // the lock file, while open
    bool held = false;   // heldFile is this run's
};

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

// A file system that cannot sync (EINVAL) has nothing more to do.
int synced(int result)
{
    return result == 0 || errno == EINVAL ? 0 : errno;
}

// What an entry is, as a hidden name's leftover: trusted only as a regular
// file of the user's.
void describeEntry(const struct stat& status, Entry& entry)
{
    entry.present = true;
    const uid_t user = geteuid();
    entry.trusted = S_ISREG(status.st_mode) && status.st_uid == user;
    if (S_ISREG(status.st_mode)) {
        entry.kind = StrayKind::file;
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = StrayKind::directory;
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = StrayKind::link;
    } else {
        entry.kind = StrayKind::other;
    }
    entry.owner[0] = '\0';
    if (status.st_uid == user) {
        return;
    }
    passwd account{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(status.st_uid, &account, buffer, sizeof buffer, &found) == 0 &&
        found != nullptr) {
        std::snprintf(entry.owner, sizeof entry.owner, "%s", found->pw_name);
    } else {
        std::snprintf(entry.owner, sizeof entry.owner, "%u", static_cast<unsigned>(status.st_uid));
    }
}

int flockNow(int fd, int operation)
{
    int result = 0;
    while ((result = flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result == 0 ? 0 : errno;
}

// What flock answers where the file system offers no lock.
bool noLocksHere(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

void closeLockFile(Lock& lock)
{
    if (lock.file >= 0) {
        close(lock.file);  // releases its lock
        lock.file = -1;
    }
}

// Lets go of what one attempt took; the directory stays open for the next.
void letGo(Lock& lock)
{
    if (lock.held) {
        unlink(lock.heldFile);
        lock.held = false;
    }
    closeLockFile(lock);
    if (lock.directory >= 0) {
        flockNow(lock.directory, LOCK_UN);
    }
}

LockAttempt attempt(LockState state, const char* name, int error)
{
    LockAttempt result;
    result.state = state;
    result.name = name;
    result.error = error;
    return result;
}

// Opens the lock file, which must be a regular file of the user's; made
// when create is set. Opened without following a link and without waiting
// on a FIFO, and never opened at all when it is not a regular file.
LockAttempt openLockFile(Lock& lock, bool create)
{
    struct stat before {};
    const bool existed = lstat(lock.lockFile, &before) == 0;
    if (!existed && errno != ENOENT) {
        return attempt(LockState::failed, lock.lockFile, errno);
    }
    if (!existed && !create) {
        return attempt(LockState::taken, lock.lockFile, 0);  // nothing to lock
    }
    LockAttempt stray = attempt(LockState::stray, lock.lockFile, 0);
    if (existed) {
        describeEntry(before, stray.entry);
        if (!stray.entry.trusted) {
            return stray;
        }
    }
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = open(lock.lockFile, flags, 0666);
    if (fd < 0) {
        return attempt(errno == EACCES ? LockState::unopenable : LockState::failed, lock.lockFile,
                       errno);
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        const int error = errno;
        close(fd);
        return attempt(LockState::failed, lock.lockFile, error);
    }
    describeEntry(opened, stray.entry);
    // Another user may have made it, or put something else there, since.
    if (!stray.entry.trusted ||
        (existed && (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino))) {
        close(fd);
        return stray;
    }
    lock.file = fd;
    return attempt(LockState::taken, lock.lockFile, 0);
}

// The lock of a file system without locks: the held file, made only if it
// does not exist.
LockAttempt takeHeldFile(Lock& lock)
{
    const int fd = open(lock.heldFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        lock.held = true;
        return attempt(LockState::taken, lock.heldFile, 0);
    }
    if (errno != EEXIST) {
        return attempt(LockState::failed, lock.heldFile, errno);
    }
    LockAttempt busy = attempt(LockState::busy, lock.heldFile, 0);
    if (examine(lock.heldFile, busy.entry) == 0 && busy.entry.present && !busy.entry.trusted) {
        busy.state = LockState::stray;
    }
    return busy;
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
    target.ours = status.st_uid == geteuid();
    target.permissions = status.st_mode & 0777;
    target.group = status.st_gid;
    // A file the user could not open for writing stays as it is.
    if (access(name, W_OK) != 0) {
        return errno;
    }
    return appendOnlyOrImmutable(name) ? EPERM : 0;
}

int examine(const char* name, Entry& entry)
{
    entry = Entry{};
    struct stat status {};
    if (lstat(name, &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    describeEntry(status, entry);
    return 0;
}

bool sameFile(const char* name, const char* otherName)
{
    struct stat one {};
    struct stat other {};
    return lstat(name, &one) == 0 && lstat(otherName, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

int writeNewFile(const char* name, const Target& keep, const char* bytes, std::size_t size)
{
    // 0666, so that the umask shapes a new file's mode, as for any file.
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (keep.regularFile) {
        auto permissions = static_cast<mode_t>(keep.permissions);
        struct stat created {};
        if (fstat(fd, &created) != 0) {
            error = errno;
        } else if (created.st_gid != keep.group &&
                   fchown(fd, static_cast<uid_t>(-1), keep.group) != 0) {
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
    if (error == 0) {
        error = synced(fdatasync(fd));
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int createMarker(const char* name)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return errno;
    }
    return close(fd) == 0 ? 0 : errno;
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

int syncDirectory()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;  // a directory that cannot be read cannot be synced either
    }
    const int error = synced(fsync(fd));
    close(fd);
    return error;
}

void LockRelease::operator()(Lock* lock) const
{
    releaseLock(*lock);
    delete lock;
}

LockHandle newLock(const char* lockFile, const char* heldFile)
{
    return LockHandle(new (std::nothrow) Lock{lockFile, heldFile});
}

// The directory is locked where it can be opened; the lock file where it
// exists (a run that could not open the directory made it), or where the
// directory cannot be opened. Both are taken when both are there, so that
// every run meets every other on at least one of them.
LockAttempt tryLock(Lock& lock)
{
    if (!lock.directoryOpened) {
        lock.directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        lock.directoryOpened = true;
    }
    if (const LockAttempt file = openLockFile(lock, lock.directory < 0);
        file.state != LockState::taken) {
        return file;
    }
    bool lockless = false;
    for (const int fd : {lock.directory, lock.file}) {
        if (fd < 0) {
            continue;
        }
        const int error = flockNow(fd, LOCK_EX | LOCK_NB);
        if (error == 0) {
            continue;
        }
        if (noLocksHere(error)) {
            lockless = true;
            continue;
        }
        letGo(lock);
        if (error == EWOULDBLOCK) {
            return attempt(LockState::busy, "", 0);
        }
        return attempt(LockState::failed, fd == lock.directory ? "" : lock.lockFile, error);
    }
    if (lockless) {
        const LockAttempt held = takeHeldFile(lock);
        if (held.state != LockState::taken) {
            letGo(lock);
        }
        return held;
    }
    return attempt(LockState::taken, "", 0);
}

void releaseLock(Lock& lock)
{
    letGo(lock);
    if (lock.directory >= 0) {
        close(lock.directory);
        lock.directory = -1;
    }
    lock.directoryOpened = false;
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
    for (const int stop : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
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
