#include "app/answer.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool isSpace(int c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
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

// Decimal real syntax only, so that strtod cannot take "nan", "inf" or hex.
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

}  // namespace

bool readAnswer(std::FILE* in, Answer& answer)
{
    int c = std::getc(in);
    while (c != EOF && isSpace(c)) {
        c = std::getc(in);
    }
    if (c == EOF) {
        return false;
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
    return true;
}

bool parseInteger(const char* text, std::int32_t& value)
{
    int digits = 0;
    if (*skipDigits(skipSign(text), digits) != '\0' || digits == 0) {
        return false;
    }
    errno = 0;
    const long long parsed = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

bool parseReal(const char* text, double& value)
{
    if (!isDecimalReal(text)) {
        return false;
    }
    // The program never changes the C locale, so strtod reads a full stop.
    const double parsed = std::strtod(text, nullptr);
    if (!std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}
