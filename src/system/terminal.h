#pragma once

#include <cstdio>

// How a stream shows the program's text, which is ISO 8859-1.
enum class Display {
    bytes,         // a pipe, a file, or a terminal in a single-byte character set
    utf8Terminal,  // a terminal whose character set, as the locale says, is UTF-8
};

// Asks the locale's character set (LC_CTYPE only) and leaves the process in
// the C locale, so that numbers keep their full stop whatever the user's
// locale.
Display displayOf(std::FILE* stream);
