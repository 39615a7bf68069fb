#include "app/answer.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

namespace {

// White space as the C locale has it, whatever locale the process is in.
bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* skipSign(const char* p)
{
    return (*p == '+' || *p == '-') ? p + 1 : p;
}

// Skips a run of digits and says how many there were.
const char* skipDigits(const char* p, int& count)
{
    count = 0;
    while (isDigit(*p)) {
        ++p;
        ++count;
    }
    return p;
}

// Decimal real syntax only: no "nan", "inf" or hexadecimal.
bool isDecimalReal(const char* text)
{
    int digits = 0;
    const char* p = skipDigits(skipSign(text), digits);
    int fractionDigits = 0;
    if (*p == '.') {
        p = skipDigits(p + 1, fractionDigits);
    }
    if (digits + fractionDigits == 0) {
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        int exponentDigits = 0;
        p = skipDigits(skipSign(p + 1), exponentDigits);
        if (exponentDigits == 0) {
            return false;
        }
    }
    return *p == '\0';
}

// The power of ten of a decimal real's first significant digit, plus one:
// above zero for magnitudes of 1 and more, zero or below for smaller ones.
// Only its sign matters, so it saturates instead of overflowing.
long magnitudeOf(const char* text)
{
    const char* p = skipSign(text);
    long position = 0;
    while (*p == '0') {
        ++p;
    }
    while (isDigit(*p)) {
        ++p;
        ++position;
    }
    if (position == 0 && *p == '.') {
        for (++p; *p == '0'; ++p) {
            --position;
        }
    }
    while (*p != '\0' && *p != 'e' && *p != 'E') {
        ++p;
    }
    long exponent = 0;
    if (*p != '\0') {
        ++p;
        const bool negative = *p == '-';
        for (const char* digit = skipSign(p); isDigit(*digit) && exponent < LONG_MAX / 20;
             ++digit) {
            exponent = exponent * 10 + (*digit - '0');
        }
        exponent = negative ? -exponent : exponent;
    }
    return position + exponent;
}

// from_chars takes no plus sign.
const char* withoutPlus(const char* text)
{
    return *text == '+' ? text + 1 : text;
}

}  // namespace

ReadResult readAnswer(std::FILE* in, Answer& answer, int& error)
{
    errno = 0;  // so that a failure without a reason of its own is not given a stale one
    int c = std::getc(in);
    while (c != EOF && isSpace(c)) {
        c = std::getc(in);
    }
    if (c == EOF) {
        if (std::ferror(in) != 0) {
            error = errno != 0 ? errno : EIO;
            return ReadResult::failed;
        }
        return ReadResult::end;
    }
    int length = 0;
    answer.unusable = false;
    for (; c != EOF && !isSpace(c); c = std::getc(in)) {
        if (c == '\0' || length == kMaxAnswerLength) {
            answer.unusable = true;
        } else {
            answer.text[length++] = static_cast<char>(c);
        }
    }
    answer.text[length] = '\0';
    return ReadResult::word;
}

Parsed parseInteger(const char* text, std::int32_t& value)
{
    int digits = 0;
    if (*skipDigits(skipSign(text), digits) != '\0' || digits == 0) {
        return Parsed::notANumber;
    }
    const char* first = withoutPlus(text);
    const char* last = text + std::strlen(text);
    std::int32_t parsed = 0;
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (result.ec == std::errc::result_out_of_range) {
        return Parsed::tooLarge;
    }
    if (result.ec != std::errc() || result.ptr != last) {
        return Parsed::notANumber;
    }
    value = parsed;
    return Parsed::number;
}

Parsed parseReal(const char* text, double& value)
{
    if (!isDecimalReal(text)) {
        return Parsed::notANumber;
    }
    const char* first = withoutPlus(text);
    const char* last = text + std::strlen(text);
    double parsed = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitudeOf(text) > 0) {
            return Parsed::tooLarge;
        }
        // Below the smallest double: it reads as a zero of its sign.
        parsed = *text == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc() || result.ptr != last) {
        return Parsed::notANumber;
    }
    value = parsed;
    return Parsed::number;
}
