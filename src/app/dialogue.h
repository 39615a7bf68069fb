#pragma once

#include <cstdint>
#include <cstdio>

#include "solar/calendar.h"
#include "solar/sun_path.h"

// Name of the listing file, in the current directory.
constexpr const char* kListingFileName = "Sun_path.txt";

// Most dates one run may ask for.
constexpr int kMaxDates = 3;

// The place typed by the user: degrees while the dialogue reads it, radians
// once all dates are read.
struct Place {
    double latitude;   // -90 to 90 degrees, north positive
    double longitude;  // -180 to 180 degrees
};

// The streams of one run: answers come from in, prompts and the listing go to
// out, failures and notes to err. The texts are ISO 8859-1 unless the flag of
// their stream says that it is a terminal that shows UTF-8.
struct Console {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err;
    bool outUtf8 = false;
    bool errUtf8 = false;
    // The errno values of the first failed read of in and write of out.
    // Once out has failed, nothing more is written to it.
    int readError = 0;
    int outError = 0;
};

// The whole program on the given streams: the French dialogue, then
// "Sun_path.txt" and "Sun_path.wrl" in the current directory, both replaced
// whole or not at all, then the listing on the console. Returns the exit
// status: 0, or 1 when the input ended or could not be read before the
// dialogue was complete (no file is touched then), when a file could not be
// replaced, or when the console could not be written. Failures are told on
// err, except a console whose reader has gone (EPIPE in outError).
int runDialogue(Console& console);

// The program's run on standard input, output and error: UTF-8 letters on a
// UTF-8 terminal, and when the reader of standard output has gone, an end by
// SIGPIPE once the files are written.
int runDialogue();

// Standard input, output and error, with the character set of each terminal.
Console standardConsole();

// The steps of a run. The readers return false when the input ends or
// cannot be read first (then readError is set).
bool readPlace(Console& console, Place& place);
bool readDateCount(Console& console, std::int32_t& count);
bool readDates(Console& console, std::int32_t count, DateEntry (&dates)[kMaxDates]);

// Writes sample k as "x y z " and a line end.
void writeListingLine(std::FILE* out, const SunPath& path, int k);

// Writes text to the console's out or err, in the stream's character set
// and flushed at once. A failed write of out is remembered in outError.
void say(Console& console, const char* text);
void tell(Console& console, const char* text);
