#include "output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDecimals = 6;

// Writes the text of value at out and returns the end of it; out has room
// for sizeof(RealText) bytes. to_chars gives exactly what "%f" gives in the C
// locale (the binary value correctly rounded, ties to even) without looking
// at any locale and with 64-bit arithmetic only, so every machine writes the
// same digits.
char* appendReal(char* out, double value)
{
    // printf would write -0.000000 for a negative zero; a true zero of
    // either sign is 0.000000, while a tiny negative value keeps its sign.
    if (value == 0.0) {
        value = std::fabs(value);
    }
    return std::to_chars(out, out + sizeof(RealText) - 1, value, std::chars_format::fixed,
                         kDecimals)
        .ptr;
}

}  // namespace

RealText realText(double value)
{
    RealText result{};
    *appendReal(result.text, value) = '\0';
    return result;
}

RealLine realLine(const char* prefix, double x, double y, double z, const char* suffix)
{
    RealLine line;
    char* end = line.text;
    const auto append = [&end](const char* text) {
        const std::size_t length = std::strlen(text);
        std::memcpy(end, text, length);
        end += length;
    };
    append(prefix);
    end = appendReal(end, x);
    *end++ = ' ';
    end = appendReal(end, y);
    *end++ = ' ';
    end = appendReal(end, z);
    append(suffix);
    *end = '\0';
    line.length = static_cast<std::size_t>(end - line.text);
    return line;
}

void writeLine(std::FILE* out, const RealLine& line)
{
    std::fwrite(line.text, 1, line.length, out);
}
