#pragma once

// What the caller asked to happen when the program writes to a pipe whose
// reader has gone: the default is to end the program by SIGPIPE, as Unix
// tools end; a caller that ignores SIGPIPE wants the write to fail instead.
enum class ReaderGone {
    endsProgram,
    failsWrite,
};

// From here on, such a write fails (EPIPE) instead of ending the program at
// once, so that the files can still be written. Returns what the caller
// asked for.
ReaderGone catchReaderGone();

// Ends the program as SIGPIPE's default action does.
[[noreturn]] void endAsReaderGone();
