#pragma once

#include <cstddef>

// The new bytes of one file of the current directory.
struct Replacement {
    const char* name;
    const char* bytes;
    std::size_t size;
};

enum class ReplaceOutcome {
    replaced,  // every file holds its new bytes
    refused,   // no file was replaced: name could not be, for the reason in error
    busy,      // no file was replaced: another run held the directory all through the wait
    mixed,     // name could not be replaced, and the files before it, already
               // replaced, could not be put back
};

struct ReplaceResult {
    ReplaceOutcome outcome;
    const char* name;  // the file at fault, or null
    int error;         // the operating system's reason, for describeFileError
};

// Longest a run waits for another run that holds the directory.
constexpr int kLockWaitSeconds = 10;

// Most files one group replaces together.
constexpr std::size_t kMaxGroupFiles = 4;

// Replaces the named files of the current directory with their new bytes,
// all of them or none, as one group: group names the hidden files that the
// replacement keeps beside them (".group.commit", ".group.lock").
//
// Runs that replace the same group take turns under an exclusive lock on the
// directory (on a hidden lock file where the directory cannot be opened),
// waiting at most kLockWaitSeconds for it; while they wait, signals act as
// usual. Under the lock, stop signals (Ctrl-C, Ctrl-Z, SIGTERM, SIGHUP) are
// held until the files are in place, and a file size limit fails a write
// instead of ending the program.
//
// First, what a run that was killed left behind is repaired: a run that had
// recorded its commit is completed, any other's scratch files are removed,
// so the files are always both from one run once the lock is released.
// Then each file is written whole to ".name.new" beside it, the commit is
// recorded, and each scratch is renamed over its name; a file that is
// replaced before another is first given a second name, ".name.old", so it
// can be put back if a later one cannot be replaced.
//
// What stands at a name is replaced, never opened or followed: a FIFO, a
// device or a symbolic link (whose target stays untouched) gives way to a
// regular file. A regular file keeps its permission bits (never set-id or
// sticky bits); a new file gets 0666 less the umask. A directory at a name,
// or a file the user may not replace, refuses the group before anything is
// written.
[[nodiscard]] ReplaceResult replaceFileGroup(const char* group, const Replacement* files,
                                             std::size_t count);

template <std::size_t count>
[[nodiscard]] ReplaceResult replaceFiles(const char* group, const Replacement (&files)[count])
{
    static_assert(count <= kMaxGroupFiles, "a group holds at most kMaxGroupFiles files");
    return replaceFileGroup(group, files, count);
}

// The operating system's text for the reason of a failed replacement.
struct ErrorText {
    char text[256];
};

ErrorText describeFileError(int error);
