#pragma once

#include <cstddef>
#include <cstdint>

#include "system/file_replace.h"

// The steps of replacing files, as one operating system takes them (or as a
// test's simulated disk does); file_replace.cpp puts them in order. Each
// step is handed the context of its table; names in the private directory
// are single names, never paths.
namespace replace_steps {

// Where a name stands.
enum class Place {
    working,  // the current directory
    hidden,   // the private directory, once opened
};

// What stands at a name, looked at without following it.
struct Found {
    bool present = false;
    FoundKind kind = FoundKind::other;
    bool ours = false;            // owned by the user running the program
    bool othersMayWrite = false;  // a group or other users may write in it (POSIX)
    std::uint32_t links = 0;      // its names
    std::uint32_t mode = 0;       // permission bits (Windows: the attributes a file hands on)
    std::uint32_t group = 0;
    char owner[64] = "";  // its owner's name, when another user
};

// Size and CRC-32 of a regular file's bytes.
struct Summary {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

std::uint32_t crc32(const char* bytes, std::size_t size, std::uint32_t crc = 0);

// The system's steps. A step answers a SystemError, of kind none on success.
struct System {
    void* context;

    // Makes the private directory name in the current directory if it is
    // absent (made tells), and opens it without following a link; found
    // says what stands there. A later step reaches it as Place::hidden.
    SystemError (*openPrivate)(void* context, const char* name, Found& found, bool& made);
    // What stands at name; not there is no failure.
    SystemError (*look)(void* context, Place place, const char* name, Found& found);
    // Whether the user may replace what stands at name in the current
    // directory; found says what it is, failure or not. A directory, or a
    // file the user may not change or remove, is refused.
    SystemError (*replaceable)(void* context, const char* name, Found& found);
    // The bytes of the regular file at name: absent for anything else.
    SystemError (*summarize)(void* context, Place place, const char* name, Summary& summary);
    // Reads the private file name whole, at most capacity bytes.
    SystemError (*read)(void* context, const char* name, char* bytes, std::size_t capacity,
                        std::size_t& size);
    // Creates the private file name, which must not exist, with the mode
    // (and group) of keep when keep is set, else those of any new file;
    // writes the bytes, forces them to the disk and closes it.
    SystemError (*write)(void* context, const char* name, const Found* keep, const char* bytes,
                         std::size_t size);
    // Creates the empty private file name, or opens it, exclusive: only if
    // it is absent; found says what stands there, failure or not.
    SystemError (*mark)(void* context, const char* name, bool exclusive, Found& found);
    // Removes the private file name; not there is no failure.
    SystemError (*remove)(void* context, const char* name);
    // Renames the private file name over the same name in the current
    // directory, in one step, whatever stands there.
    SystemError (*install)(void* context, const char* name);
    // Forces a directory's entries to the disk (see each system for where
    // it cannot).
    SystemError (*sync)(void* context, Place place);
    // Opens, making it if absent, the private file name that runs lock;
    // found says what it is.
    SystemError (*openLock)(void* context, const char* name, Found& found);
    // Takes the lock without waiting: busy, or noLocks where the file
    // system offers none.
    SystemError (*lock)(void* context);
    void (*unlock)(void* context);
    void (*pause)(void* context, int milliseconds);
    // Stop signals (and events) wait between these two calls; a file size
    // limit fails a write instead of ending the program.
    void (*holdStops)(void* context);
    void (*releaseStops)(void* context);
    // Lets go of the private directory and the lock file.
    void (*close)(void* context);
};

// This operating system's steps.
System systemSteps();

// The system's separator between a directory and a name.
char separator();

// The system's text for an error.
void describe(SystemError error, char* text, std::size_t size);

// The replacement with the given steps (replaceFileGroup with the
// system's own).
ReplaceResult replaceWith(const System& system, const char* group, const Replacement* files,
                          std::size_t count, int waitMilliseconds);

}  // namespace replace_steps
