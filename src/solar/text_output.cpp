#include "solar/text_output.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

constexpr int kDecimals = 6;
constexpr std::uint64_t kScale = 1000000;  // 10^kDecimals

// Exact "%f": glibc rounds the exact binary value of a double to six
// decimals, ties to even. A double is m x 2^e with m below 2^53, so
// m x 10^6 fits in 128 bits and the rounding can be done exactly with
// integers, for a tenth of the cost of printf. Magnitudes of 2^63 / 10^6
// and above (never reached by the program's numbers) go to snprintf.
bool scaledAndRounded(double magnitude, std::uint64_t& result)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const auto biasedExponent = static_cast<int>(bits >> 52);  // the sign bit is clear
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // magnitude = mantissa / 2^shift
    if (biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biasedExponent;
    }
    if (shift <= 0) {
        return false;
    }
    const Wide product = static_cast<Wide>(mantissa) * kScale;
    if (shift >= 127) {
        result = 0;  // below 2^-74: far less than half a millionth
        return true;
    }
    const Wide quotient = product >> shift;
    const Wide remainder = product & ((static_cast<Wide>(1) << shift) - 1);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (quotient >= (static_cast<Wide>(1) << 63)) {
        return false;
    }
    auto rounded = static_cast<std::uint64_t>(quotient);
    if (remainder > half || (remainder == half && (rounded & 1U) != 0)) {
        ++rounded;
    }
    result = rounded;
    return true;
}

// Writes the text of value at out and returns the end of it; out has room
// for sizeof(RealText) bytes.
char* appendReal(char* out, double value)
{
    std::uint64_t scaled = 0;
    // A zero of either sign takes the digit path below without its sign:
    // printf would write -0.000000 for a negative zero.
    const bool negative = value < 0.0;
    if (value != 0.0 && (!std::isfinite(value) || !scaledAndRounded(std::fabs(value), scaled))) {
        return out + std::snprintf(out, sizeof(RealText), "%f", value);
    }
    // Digits from the right: six decimals, the point, then the whole part.
    char digits[24];
    char* first = digits + sizeof digits;
    for (int i = 0; i < kDecimals; ++i) {
        *--first = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    *--first = '.';
    do {
        *--first = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    if (negative) {
        *--first = '-';  // kept even when every digit is zero
    }
    const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
    std::memcpy(out, first, length);
    return out + length;
}

int lastError()
{
    return errno != 0 ? errno : EIO;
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

int closeWrittenFile(std::FILE* file)
{
    int error = std::ferror(file) != 0 ? lastError() : 0;
    if (std::fclose(file) != 0 && error == 0) {
        error = lastError();
    }
    return error;
}
