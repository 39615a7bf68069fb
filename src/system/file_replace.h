#pragma once

#include <cstddef>

// The new bytes of one file of the current directory.
struct Replacement {
    const char* name;
    const char* bytes;
    std::size_t size;
};

// Which file could not be replaced, and the errno value of the call that
// failed there; name is null when every file was replaced.
struct ReplaceFailure {
    const char* name;
    int error;
};

// Replaces the named files of the current directory with their new bytes,
// all of them or none.
//
// Each file is written to a scratch file of its own beside it and renamed
// over the name only when the scratch is complete and closed, so a reader,
// a crash or a full disk never meets a file cut short. The renames of one
// call happen under an exclusive lock on the directory, so two programs that
// replace the same files at once leave the files of one and the same call.
// While the scratch files exist, SIGINT, SIGTERM and SIGHUP wait (they take
// effect when the call returns) and SIGXFSZ is ignored, so a stop or a file
// size limit never leaves a scratch file behind.
//
// What stands at a name is replaced, never opened or followed: a FIFO, a
// device or a symbolic link (whose target stays untouched) gives way to a
// regular file. A regular file keeps its permission bits; a new file gets
// 0666 less the umask. A directory at a name (EISDIR) or a regular file the
// user may not write (as access(W_OK) says) is a failure before anything is
// written. On any failure every scratch file is removed and no file of the
// call is replaced, except when a rename fails after an earlier one of the
// same call succeeded.
[[nodiscard]] ReplaceFailure replaceFiles(const Replacement* files, std::size_t count);
