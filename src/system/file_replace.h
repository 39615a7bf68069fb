#pragma once

#include <cstddef>

// Replacing a group of files of the current directory together. For a
// group "g", all the replacement keeps lives in ".g", a directory of the
// user's own beside the files (made with mode 0700, used only while it is a
// directory owned by the user that nobody else may write in; at the names
// used in it, only the user's own files with one name are acted on), and
// every step goes through it:
// 1. Lock ".g/lock" and mark ".g/active"; where the file system has no
//    locks, make ".g/active-unlocked", only if absent. Each kind of run
//    waits while the other's marker stands, so every run meets every other.
// 2. Repair: a ".g/commit" whose record is whole is carried through, each
//    file whose copy in ".g" matches the record renamed over its name (void
//    if a file matches neither, copy nor file in place); then the commit
//    and the copies are removed, and ".g" synced.
// 3. Write each file whole to ".g/f", synced; sync ".g".
// 4. Commit: write ".g/commit" (each file's name, size and CRC-32, then the
//    record's own CRC-32), synced; sync ".g". Before this no file has
//    changed; after it the run only goes forward (the commit is taken back
//    only if the first rename fails).
// 5. Install: rename each ".g/f" over f; sync the directory and ".g"; remove
//    the commit.
// A replaced file keeps its mode and group only when it is the user's own,
// with one name.

// The new bytes of one file of the current directory.
struct Replacement {
    const char* name;
    const char* bytes;
    std::size_t size;
};

// A failure of the system, as a kind the program acts on, with the system's
// own code beside it (an errno value, or a Windows error), 0 where the
// program itself found the fault.
enum class ErrorKind {
    none,
    absent,       // nothing stands at the name
    exists,       // something stands at a name that must be free
    busy,         // another holds the lock
    noLocks,      // the file system offers no lock
    denied,       // the user may not
    isDirectory,  // a directory where a file must be
    noSpace,
    tooLarge,
    nameTooLong,
    invalid,
    noMemory,
    other,
};

struct SystemError {
    ErrorKind kind = ErrorKind::none;
    int code = 0;
};

// What became of the files.
enum class ReplaceOutcome {
    replaced,   // every file holds its new bytes
    unchanged,  // this run replaced none of them (a repair may have completed an
                // interrupted run's files)
    pending,    // the new files are committed but not all in place (installed says
                // which are): the next run in the directory completes them
};

// What is at fault.
enum class Subject {
    nothing,
    file,              // one of the files, by its name
    directory,         // the current directory
    privateDirectory,  // the directory beside the files, by its name
    privateFile,       // a file in it, by its path (".g/commit")
};

enum class Problem {
    none,
    failed,   // action on the subject failed, for error
    busy,     // the subject, a lock or a marker, stood through the whole wait
    foreign,  // the subject is not the user's own: found, owner say what and whose
};

enum class Action { create, open, read, write, lock, sync, replace, remove };

// What stands at a name.
enum class FoundKind {
    file,
    directory,
    link,   // a symbolic link, or a reparse point
    other,  // a FIFO, a device, a socket
};

constexpr std::size_t kMaxNameLength = 255;

// Most files one group replaces together.
constexpr std::size_t kMaxGroupFiles = 4;

struct ReplaceResult {
    ReplaceOutcome outcome = ReplaceOutcome::replaced;
    Problem problem = Problem::none;
    Subject subject = Subject::nothing;
    char name[2 * kMaxNameLength + 2] = "";
    Action action = Action::write;
    SystemError error;
    // The problem came while setting in order what an interrupted run left.
    bool repairing = false;
    // foreign: what stands at the subject, how many names it has, and its
    // owner when another user (empty: the user's own).
    FoundKind found = FoundKind::other;
    unsigned links = 0;
    bool othersMayWrite = false;
    char owner[64] = "";
    // pending: the files already in place.
    bool installed[kMaxGroupFiles] = {};
};

// Longest a run waits for another run that holds the lock.
constexpr int kLockWaitSeconds = 10;

// Replaces the named files of the current directory with their new bytes,
// as one group (see above), waiting at most waitMilliseconds for the lock.
//
// What stands at a name is replaced, never opened or followed: a FIFO, a
// device or a symbolic link (whose target stays untouched) gives way to a
// regular file. A file of the user's own with one name keeps its permission
// bits (never set-id or sticky bits) and its group where the user may set
// it (where not, the new file has no group permissions); any other file is
// replaced by a new one, with 0666 less the umask. A directory at a name, or
// a file the user may not replace, refuses the group before anything is
// written. A count of no file or of more than kMaxGroupFiles is refused.
[[nodiscard]] ReplaceResult replaceFileGroup(const char* group, const Replacement* files,
                                             std::size_t count, int waitMilliseconds);

template <std::size_t count>
[[nodiscard]] ReplaceResult replaceFiles(const char* group, const Replacement (&files)[count],
                                         int waitMilliseconds = kLockWaitSeconds * 1000)
{
    static_assert(count <= kMaxGroupFiles, "a group holds at most kMaxGroupFiles files");
    return replaceFileGroup(group, files, count, waitMilliseconds);
}

// The operating system's text for an error.
struct ErrorText {
    char text[256];
};

ErrorText describeError(SystemError error);
