#pragma once

#include <cstddef>
#include <cstdint>

// Text of one real number as the program writes it everywhere: "%f" (fixed,
// six decimals, C locale), except that a zero of either sign is "0.000000".
// A tiny negative value keeps its sign: -1e-17 is "-0.000000".
struct RealText {
    char text[328];  // room for "%f" of any finite double
};

RealText realText(double value);

// One line of three reals: prefix, x, a space, y, a space, z, suffix. The
// prefix and the suffix are short fixed texts (at most 32 bytes each).
struct RealLine {
    char text[3 * sizeof(RealText) + 64];
    std::size_t length;
};

RealLine realLine(const char* prefix, double x, double y, double z, const char* suffix);

// Text of an integer as "%d" writes it.
struct IntegerText {
    char text[12];  // "-2147483648" and its NUL
};

IntegerText integerText(std::int32_t value);
