#include "app/answer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct IntegerCase {
    const char* text;
    Parsed parsed;
    std::int32_t value;
};

constexpr Parsed kNumber = Parsed::number;
constexpr Parsed kNot = Parsed::notANumber;
constexpr Parsed kLarge = Parsed::tooLarge;

TEST(ParseInteger, TakesWholeSigned32BitWordsOnly)
{
    const IntegerCase cases[] = {
        {"3", kNumber, 3},
        {"-1", kNumber, -1},
        {"+2", kNumber, 2},
        {"007", kNumber, 7},
        {"2147483647", kNumber, INT32_MAX},
        {"-2147483648", kNumber, INT32_MIN},
        {"2147483648", kLarge, 0},
        {"-2147483649", kLarge, 0},
        {"99999999999", kLarge, 0},
        {"-99999999999999999999999", kLarge, 0},
        {"3.5", kNot, 0},
        {"12abc", kNot, 0},
        {"abc", kNot, 0},
        {"", kNot, 0},
        {"-", kNot, 0},
        {"+-3", kNot, 0},
        {"1e2", kNot, 0},
        {"0x10", kNot, 0},
    };
    for (const IntegerCase& c : cases) {
        std::int32_t value = -99;
        EXPECT_EQ(parseInteger(c.text, value), c.parsed) << c.text;
        EXPECT_EQ(value, c.parsed == kNumber ? c.value : -99) << c.text;
    }
}

struct RealCase {
    const char* text;
    Parsed parsed;
    double value;
};

TEST(ParseReal, TakesFiniteDecimalNumbersWithAFullStop)
{
    const RealCase cases[] = {
        {"45", kNumber, 45.0},
        {"-3.5", kNumber, -3.5},
        {"+2.25", kNumber, 2.25},
        {".5", kNumber, 0.5},
        {"5.", kNumber, 5.0},
        {"1e2", kNumber, 100.0},
        {"-2.5E-1", kNumber, -0.25},
        {"1e-999", kNumber, 0.0},
        {"45,5", kNot, 0},
        {"nan", kNot, 0},
        {"-inf", kNot, 0},
        {"infinity", kNot, 0},
        {"1e999", kLarge, 0},
        {"-1e309", kLarge, 0},
        {"0x1p3", kNot, 0},
        {"12abc", kNot, 0},
        {".", kNot, 0},
        {"-", kNot, 0},
        {"1e", kNot, 0},
        {"1e+", kNot, 0},
        {"1.2.3", kNot, 0},
        {"", kNot, 0},
        {"0.00001e-320", kNumber, 0.0},
        {"-1e-999", kNumber, -0.0},
        {"1e-310", kNumber, 1e-310},
        {"0.0000000001e318", kNumber, 1e308},
        {"123456e99999999999999999", kLarge, 0},
    };
    for (const RealCase& c : cases) {
        double value = -99.0;
        EXPECT_EQ(parseReal(c.text, value), c.parsed) << c.text;
        const double expected = c.parsed == kNumber ? c.value : -99.0;
        EXPECT_EQ(value, expected) << c.text;
        // -0.0 == 0.0: a number too small for a double keeps its sign all the same.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << c.text;
    }
}

// A French numeric locale writes 45,5; the reader must still take 45.5.
TEST(ParseReal, ReadsAFullStopWhateverTheLocale)
{
    bool french = false;
    for (const char* name : {"fr_FR.UTF-8", "French_France.1252"}) {
        french = french || std::setlocale(LC_ALL, name) != nullptr;
    }
    if (!french) {
        GTEST_SKIP() << "no French locale is installed (Debian: locales, locale-gen fr_FR.UTF-8)";
    }
    EXPECT_EQ(std::strtod("45.5", nullptr), 45.0);  // the locale is in force
    double value = 0.0;
    EXPECT_EQ(parseReal("45.5", value), Parsed::number);
    EXPECT_EQ(value, 45.5);
    EXPECT_EQ(parseReal("45,5", value), Parsed::notANumber);
    std::int32_t whole = 0;
    EXPECT_EQ(parseInteger("-2147483648", whole), Parsed::number);
    EXPECT_EQ(whole, INT32_MIN);
    std::setlocale(LC_ALL, "C");
}

std::vector<std::string> wordsOf(const std::string& input)
{
    const testing_support::TempDir dir;
    testing_support::writeFile(dir / "input", input);
    std::FILE* in = std::fopen((dir / "input").string().c_str(), "rb");
    std::vector<std::string> words;
    Answer answer;
    int error = 0;
    while (readAnswer(in, answer, error) == ReadResult::word) {
        words.push_back(answer.unusable ? std::string("<unusable>") : std::string(answer.text));
    }
    std::fclose(in);
    return words;
}

TEST(ReadAnswer, SplitsOnAnyWhiteSpace)
{
    EXPECT_EQ(wordsOf("45 0\r\n1\t21\n\n  6"),
              (std::vector<std::string>{"45", "0", "1", "21", "6"}));
    EXPECT_EQ(wordsOf("   \r\n\t "), std::vector<std::string>{});
    EXPECT_EQ(wordsOf(""), std::vector<std::string>{});
}

TEST(ReadAnswer, MarksWordsThatCannotBeNumbers)
{
    const std::string withNul("4\0005 6", 5);
    EXPECT_EQ(wordsOf(withNul), (std::vector<std::string>{"<unusable>", "6"}));
    const std::string longest(kMaxAnswerLength, '1');
    EXPECT_EQ(wordsOf(longest + " " + longest + "1 7"),
              (std::vector<std::string>{longest, "<unusable>", "7"}));
}

}  // namespace
