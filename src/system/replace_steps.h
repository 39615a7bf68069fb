#pragma once

#include <cstddef>
#include <cstdint>

// The steps of replacing files in the current directory, as this operating
// system takes them; file_replace.cpp puts them in order. Errors are the
// system's own codes (errno values on POSIX), 0 for success.
namespace replace_steps {

// What stands at a file's name before it is replaced.
struct Target {
    bool exists;
    bool regularFile;
    std::uint32_t permissions;  // of a regular file, for the new one to keep
};

// Looks at what stands at name. Refuses what may not be replaced: a
// directory, or a file the user may not change or remove.
int inspect(const char* name, Target& target);

// Creates the file name, which must not exist yet, with the permissions of
// keep when it is a regular file (else those of any new file), writes the
// bytes and closes it.
int writeNewFile(const char* name, const Target& keep, const char* bytes, std::size_t size);

// Gives what stands at existing a second name, never following a link.
int addName(const char* existing, const char* newName);

// Renames from over to in one step, whatever stands at to.
int moveOver(const char* from, const char* to);

// Removes what stands at name; nothing there is no failure.
int remove(const char* name);

bool exists(const char* name);

// The lock that runs replacing files in this directory take in turns.
struct Lock {
    std::intptr_t handles[2];
};

enum class LockState {
    taken,
    busy,    // another holds it
    absent,  // the file system offers no lock
    failed,  // error says why
};

// Opens what the lock is taken on: the directory itself, and the hidden lock
// file lockName when it exists or when the directory cannot be opened.
int openLock(const char* lockName, Lock& lock);
LockState tryLock(Lock& lock, int& error);
// Releases the lock, if taken.
void closeLock(Lock& lock);

void sleepMilliseconds(int milliseconds);

// Stop signals (and events) wait between these two calls; a file size limit
// fails a write instead of ending the program.
void holdStops();
void releaseStops();

// The reason of an error, as the system words it.
void describe(int error, char* text, std::size_t size);

}  // namespace replace_steps
