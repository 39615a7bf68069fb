#include "output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kDecimals = 6;
constexpr std::uint64_t kScale = 1000000;  // 10^kDecimals

// A number of up to 128 bits as two 64-bit halves: enough for the exact
// product of a double's mantissa by 10^6, on every processor (32-bit ARM and
// i386 have no 128-bit integers).
struct TwoWords {
    std::uint64_t high;
    std::uint64_t low;
};

// mantissa (below 2^53) times 10^6, exactly.
TwoWords scaled(std::uint64_t mantissa)
{
    const std::uint64_t upper = (mantissa >> 32) * kScale;          // below 2^41
    const std::uint64_t lower = (mantissa & 0xFFFFFFFFU) * kScale;  // below 2^52
    const std::uint64_t shifted = upper << 32;
    const std::uint64_t low = shifted + lower;
    return TwoWords{(upper >> 32) + (low < shifted ? 1U : 0U), low};
}

// value >> shift, for a shift of 1 to 126.
TwoWords shiftedRight(TwoWords value, int shift)
{
    if (shift >= 64) {
        return TwoWords{0, value.high >> (shift - 64)};
    }
    return TwoWords{value.high >> shift, (value.low >> shift) | (value.high << (64 - shift))};
}

bool bitAt(TwoWords value, int index)
{
    return index < 64 ? ((value.low >> index) & 1U) != 0 : ((value.high >> (index - 64)) & 1U) != 0;
}

// Whether any of the bits below index is set.
bool anyBitBelow(TwoWords value, int index)
{
    if (index <= 0) {
        return false;
    }
    if (index < 64) {
        return (value.low & ((std::uint64_t{1} << index) - 1)) != 0;
    }
    if (index == 64) {
        return value.low != 0;
    }
    return value.low != 0 || (value.high & ((std::uint64_t{1} << (index - 64)) - 1)) != 0;
}

// Exact "%f": glibc rounds the exact binary value of a double to six
// decimals, ties to even. A double is m x 2^-shift with m below 2^53, so
// m x 10^6 fits in 73 bits and the rounding is done exactly with integers,
// at a fraction of the cost of printf or to_chars. Magnitudes of 2^52 and
// above (never reached by the program's numbers) are left to to_chars.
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
    if (shift >= 127) {
        result = 0;  // below 2^-74: far less than half a millionth
        return true;
    }
    const TwoWords product = scaled(mantissa);
    const TwoWords quotient = shiftedRight(product, shift);
    if (quotient.high != 0 || quotient.low >= (std::uint64_t{1} << 63)) {
        return false;
    }
    std::uint64_t rounded = quotient.low;
    // The remainder against one half: the bit just below the cut is the half,
    // the bits under it say whether the remainder is more than a half.
    if (bitAt(product, shift - 1) && (anyBitBelow(product, shift - 1) || (rounded & 1U) != 0)) {
        ++rounded;
    }
    result = rounded;
    return true;
}

// Writes the text of value at out and returns the end of it; out has room
// for sizeof(RealText) bytes.
char* appendReal(char* out, double value)
{
    std::uint64_t scaledValue = 0;
    // A zero of either sign takes the digit path below without its sign:
    // printf would write -0.000000 for a negative zero.
    const bool negative = value < 0.0;
    if (value != 0.0 &&
        (!std::isfinite(value) || !scaledAndRounded(std::fabs(value), scaledValue))) {
        // to_chars writes %f of the C locale too, whatever the locale.
        return std::to_chars(out, out + sizeof(RealText) - 1, value, std::chars_format::fixed,
                             kDecimals)
            .ptr;
    }
    // Digits from the right: six decimals, the point, then the whole part.
    char digits[24];
    char* first = digits + sizeof digits;
    for (int i = 0; i < kDecimals; ++i) {
        *--first = static_cast<char>('0' + scaledValue % 10);
        scaledValue /= 10;
    }
    *--first = '.';
    do {
        *--first = static_cast<char>('0' + scaledValue % 10);
        scaledValue /= 10;
    } while (scaledValue != 0);
    if (negative) {
        *--first = '-';  // kept even when every digit is zero
    }
    const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
    std::memcpy(out, first, length);
    return out + length;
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

IntegerText integerText(std::int32_t value)
{
    IntegerText result{};
    *std::to_chars(result.text, result.text + sizeof result.text - 1, value).ptr = '\0';
    return result;
}
