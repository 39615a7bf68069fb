#pragma once

#include <cstdint>
#include <cstdio>

// Longest answer kept; a longer word is not a number anyone types.
constexpr int kMaxAnswerLength = 255;

// One whitespace-separated word of the user's input.
struct Answer {
    char text[kMaxAnswerLength + 1];
    // Too long, or holding a NUL byte: it cannot be a number.
    bool unusable;
};

// Reads the next word, skipping white space before it. Returns false at the
// end of the input (or on a read error) when no word is left.
bool readAnswer(std::FILE* in, Answer& answer);

// A whole word as a signed 32-bit decimal integer: optional sign, digits.
bool parseInteger(const char* text, std::int32_t& value);

// A whole word as a finite real written with a full stop as decimal
// separator, with an optional exponent ("45", "-3.5", ".5", "1e2").
// "nan", "inf", hexadecimal and values beyond the double range are refused.
bool parseReal(const char* text, double& value);
