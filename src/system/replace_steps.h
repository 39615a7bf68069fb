#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "system/file_replace.h"

// The steps of replacing files in the current directory, as this operating
// system takes them; file_replace.cpp puts them in order. Errors are the
// system's own codes (errno values on POSIX), 0 for success.
namespace replace_steps {

// What stands at a file's name before it is replaced.
struct Target {
    bool exists = false;
    bool regularFile = false;
    // A regular file of the user's: a second name of it is one the next run
    // can trust as its own.
    bool ours = false;
    std::uint32_t permissions = 0;  // of a regular file, for the new one to keep
    bool keepsGroup = false;        // whether the new file should take group
    std::uint32_t group = 0;
};

// Looks at what stands at name. Refuses what may not be replaced: a
// directory, or a file the user may not change or remove.
int inspect(const char* name, Target& target);

// What stands at one of the hidden names that runs leave beside the files.
struct Entry {
    bool present = false;
    bool trusted = false;               // a regular file the user's own runs may have made
    StrayKind kind = StrayKind::other;  // what it is
    char owner[64] = "";                // its owner, when another user
};

int examine(const char* name, Entry& entry);

// Whether both names stand for one file (a second name of it).
bool sameFile(const char* name, const char* otherName);

// Creates the file name, which must not exist yet, with the permissions (and
// group) of keep when it is a regular file, else those of any new file,
// writes the bytes, forces them to the disk and closes it.
int writeNewFile(const char* name, const Target& keep, const char* bytes, std::size_t size);

// Creates the empty file name, which must not exist yet: a marker, whose
// existence alone counts.
int createMarker(const char* name);

// Gives what stands at existing a second name, never following a link.
int addName(const char* existing, const char* newName);

// Renames from over to in one step, whatever stands at to.
int moveOver(const char* from, const char* to);

// Removes what stands at name; nothing there is no failure.
int remove(const char* name);

bool exists(const char* name);

// Forces the directory's entries (creations, renames) to the disk. A
// directory that cannot be opened, or a file system that cannot sync one, is
// no failure: there is nothing more to do.
int syncDirectory();

// The lock that runs replacing files in this directory take in turns; each
// system has its own.
struct Lock;
struct LockRelease {
    void operator()(Lock* lock) const;
};
using LockHandle = std::unique_ptr<Lock, LockRelease>;

// The lock of the current directory, not yet taken, on these hidden names:
// lockFile, a file every run locks where it exists, and heldFile, the
// lock's own existence where the file system has no locks. Null when there
// is no memory for it.
LockHandle newLock(const char* lockFile, const char* heldFile);

enum class LockState {
    taken,
    busy,        // another holds it; name says which file when it is a file
    unopenable,  // the lock file exists but cannot be opened (error); waited for as busy
    stray,       // the lock file at name is not this user's
    failed,      // error says why, name which file (empty: the directory)
};

struct LockAttempt {
    LockState state = LockState::failed;
    int error = 0;
    const char* name = "";
    Entry entry;  // stray: what stands at name
};

// One attempt to take the lock. Whatever is not taken is let go again.
LockAttempt tryLock(Lock& lock);
// Releases the lock, if taken.
void releaseLock(Lock& lock);

void sleepMilliseconds(int milliseconds);

// Stop signals (and events) wait between these two calls; a file size limit
// fails a write instead of ending the program.
void holdStops();
void releaseStops();

// The reason of an error, as the system words it.
void describe(int error, char* text, std::size_t size);

}  // namespace replace_steps
