#pragma once

#include <cstdio>
#include <string>

// Writes UTF-8 text to standard output or error and flushes it: as bytes to
// a pipe, a file or a terminal; as its characters to a Windows console,
// whatever its code page. Returns false when the stream refuses it.
bool writeUtf8(std::FILE* stream, const std::string& text);
