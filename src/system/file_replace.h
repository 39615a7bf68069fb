#pragma once

#include <cstddef>

// Replacing a group of files of the current directory together: after a run,
// and after any kill or crash once the next run has repaired the directory,
// the files all hold one run's bytes.
//
// The protocol, for a group "g" of files f1 ... fn (the hidden names beside
// them are ".g.lock", ".g.locked", ".g.commit", and for each file ".f.new",
// ".f.old" and ".f.none"):
//
// 1. Lock. Runs take turns under an exclusive lock on the directory; where
//    the directory cannot be opened, or a lock file ".g.lock" exists (made by
//    such a run), on that file too. A lock that exists but cannot be taken
//    is waited for like one that is held. Where the file system offers no
//    lock at all, the lock is the existence of ".g.locked", made by an
//    exclusive create and removed on release; one left by a killed run must
//    be removed by hand. The wait ends after a while; signals act during it.
//    Once the lock is taken, stop signals are held until it is released, and
//    a file size limit fails a write instead of ending the program.
// 2. Trust. Every hidden name must be absent or a regular file owned by the
//    user (on Windows: a file, not a directory or reparse point). Anything
//    else refuses the whole group before anything is written or removed: a
//    marker another user planted is never acted on.
// 3. Repair. The leftovers say what a killed run was doing, one meaning per
//    state:
//    - nothing pending: no commit, no scratch, no second name;
//    - writing (no commit): its scratches ".f.new" are removed; a second name
//      ".f.old" left by a rollback that was cut short is put back over f, or
//      removed where it is f itself; ".f.none" (nothing stood at f) removes
//      f. The directory is synced before the markers go;
//    - committed (".g.commit" exists): the repair only rolls forward: each
//      scratch still there is renamed over its name (a scratch already gone
//      is in place), the directory synced, then the second names and, last,
//      the commit are removed. A step that fails keeps the commit and what is
//      left for the next run to finish.
//    A repair that cannot be completed refuses the group; nothing of this run
//    is written.
// 4. Write. Each file is written whole to ".f.new", with the mode and group
//    of the file it replaces, and synced (fdatasync; FlushFileBuffers).
// 5. Commit. ".g.commit" is created and the directory synced: from here on
//    the files are as good as replaced.
// 6. Install. Each scratch is renamed over its name in order; each file but
//    the last first gets a way back: a second name ".f.old" (a hard link) for
//    a regular file of the user's, or ".f.none" where nothing stood. If a
//    rename fails and every file already replaced has its way back, the run
//    rolls back its own steps: the commit goes first (and the directory is
//    synced), then each file is put back and the scratches removed. Without a
//    way back (no hard links on this file system, a link or another user's
//    file at the name), the commit and the scratches stay for the next run
//    to roll forward.
// 7. Clean. The directory is synced after the last rename; the second names
//    go, then the commit, only once all else is gone.
//
// A power cut therefore leaves, once the next run has repaired, either the
// earlier files or the new ones, each whole: the scratches reach the disk
// before the commit, and the commit before any rename. What the system had
// not yet written of an earlier run's cleanup may come back as leftovers,
// which the next run removes. Where the directory cannot be opened for
// reading, it cannot be synced: there, the order of the renames on the disk
// is the file system's.

// The new bytes of one file of the current directory.
struct Replacement {
    const char* name;
    const char* bytes;
    std::size_t size;
};

enum class ReplaceOutcome {
    replaced,    // every file holds its new bytes
    refused,     // no file was replaced: name could not be, for the reason in error
    busy,        // no file was replaced: the lock could not be taken all through the wait;
                 // name is the lock file when it is the one that could not be opened or
                 // that marks the lock, else empty
    unlocked,    // no file was replaced: the lock could not be taken at all (error);
                 // name is the lock file, or empty for the directory
    stray,       // no file was replaced: name is a hidden file this user's runs did not make
    unrepaired,  // no file was replaced: what a killed run left could not be set in order,
                 // at name for error; it stays for the next run
    rolledOver,  // name could not be replaced (error), earlier files already were and have
                 // no way back: the commit stays and the next run completes the group
    mixed,       // name could not be replaced (error), and restored, replaced before it,
                 // could not be put back (restoreError); the next run puts it back
};

// What stands at a hidden name that this user's runs did not make.
enum class StrayKind {
    file,  // a regular file, of another user
    directory,
    link,   // a symbolic link, or a reparse point
    other,  // a FIFO, a device, a socket
};

constexpr std::size_t kMaxNameLength = 255;

struct ReplaceResult {
    ReplaceOutcome outcome = ReplaceOutcome::replaced;
    char name[kMaxNameLength + 1] = "";  // the file at fault, or empty
    int error = 0;                       // the operating system's reason, for describeFileError
    // stray: what stands there, and its owner when another user.
    StrayKind stray = StrayKind::other;
    char owner[64] = "";
    // mixed: the file that could not be put back.
    char restored[kMaxNameLength + 1] = "";
    int restoreError = 0;
    // Whatever the outcome: a hidden file that could not be removed (or, for
    // the commit, made durable), left for the next run; empty when none.
    char left[kMaxNameLength + 1] = "";
    int leftError = 0;
};

// Longest a run waits for another run that holds the directory.
constexpr int kLockWaitSeconds = 10;

// Most files one group replaces together.
constexpr std::size_t kMaxGroupFiles = 4;

// Replaces the named files of the current directory with their new bytes,
// all of them or none, as one group (see above): group names the hidden files
// that the replacement keeps beside them. A run waits at most
// waitMilliseconds for the lock.
//
// What stands at a name is replaced, never opened or followed: a FIFO, a
// device or a symbolic link (whose target stays untouched) gives way to a
// regular file. A regular file keeps its permission bits (never set-id or
// sticky bits) and its group where the user may set it; where the group
// cannot be kept, the new file has no group permissions, so that no other
// group gains access. A new file gets 0666 less the umask. A directory at a
// name, or a file the user may not replace, refuses the group before anything
// is written. A count of no file or of more than kMaxGroupFiles is refused.
[[nodiscard]] ReplaceResult replaceFileGroup(const char* group, const Replacement* files,
                                             std::size_t count, int waitMilliseconds);

template <std::size_t count>
[[nodiscard]] ReplaceResult replaceFiles(const char* group, const Replacement (&files)[count],
                                         int waitMilliseconds = kLockWaitSeconds * 1000)
{
    static_assert(count <= kMaxGroupFiles, "a group holds at most kMaxGroupFiles files");
    return replaceFileGroup(group, files, count, waitMilliseconds);
}

// The operating system's text for the reason of a failed replacement.
struct ErrorText {
    char text[256];
};

ErrorText describeFileError(int error);
