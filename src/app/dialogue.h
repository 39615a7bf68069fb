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
// out, failures to err.
struct Console {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err;
};

// The whole program on standard input, output and error: the French dialogue,
// then the listing on the console and in "Sun_path.txt" and the scene in
// "Sun_path.wrl", both in the current directory. Returns the exit status: 0,
// or 1 when the input ended before the dialogue was complete (no file is
// touched then) or a file could not be written.
int runDialogue();
int runDialogue(const Console& console);

// The steps of a run. The readers return false when the input ends first.
bool readPlace(const Console& console, Place& place);
bool readDateCount(const Console& console, std::int32_t& count);
bool readDates(const Console& console, std::int32_t count, DateEntry (&dates)[kMaxDates]);

// Writes sample k as "x y z " and a line end, to the console and then, when
// it is open, to the listing file.
void writeListingLine(const Console& console, std::FILE* listing, const SunPath& path, int k);
