#pragma once

#include <cstdint>
#include <string>

// The star field's own 15-bit pseudo-random generator. It is never seeded:
// every generator starts at state 1, so every scene has the same stars.
struct Rand15 {
    std::uint32_t state = 1;

    // Advances the state (modulo 2^32) and returns a value from 0 to 32767.
    int next();
};

// Appends the block of 300 star points on a sphere of radius 10, drawn from a
// fresh Rand15. Line ends are CR LF.
void writeStarField(std::string& out);
