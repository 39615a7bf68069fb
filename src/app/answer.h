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

enum class ReadResult {
    word,    // answer holds the next word
    end,     // the input ended before another word
    failed,  // reading failed; error holds the errno value
};

// Reads the next word, skipping white space (space, tab, CR, LF, VT, FF)
// before it.
ReadResult readAnswer(std::FILE* in, Answer& answer, int& error);

enum class Parsed {
    number,      // value holds it
    notANumber,  // the word is not a number of the kind asked
    tooLarge,    // a number of the kind asked, beyond the range of its type
};

// A whole word as a signed 32-bit decimal integer: optional sign, digits.
// Values beyond -2147483648..2147483647 are tooLarge.
Parsed parseInteger(const char* text, std::int32_t& value);

// A whole word as a real written with a full stop as decimal separator,
// with an optional exponent ("45", "-3.5", ".5", "1e2"), whatever the
// locale. "nan", "inf" and hexadecimal are not numbers; a magnitude beyond
// the double range is tooLarge, and one below the smallest double reads as 0.
Parsed parseReal(const char* text, double& value);
