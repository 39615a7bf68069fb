#pragma once

#include <string>

#include "solar/sun_path.h"

// Name of the listing file, in the current directory.
constexpr const char* kListingFileName = "Sun_path.txt";

// Appends sample k of a path as "x y z " and a line end.
void writeListingLine(std::string& out, const SunPath& path, int k);

// Appends the listing of one date: its 16 sample lines, then two empty lines.
// The same text goes to the listing file and to the console.
void writeDateListing(std::string& out, const SunPath& path);
