#include "app/answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct IntegerCase {
    const char* text;
    bool accepted;
    std::int32_t value;
};

TEST(ParseInteger, TakesWholeSigned32BitWordsOnly)
{
    const IntegerCase cases[] = {
        {"3", true, 3},
        {"-1", true, -1},
        {"+2", true, 2},
        {"007", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999", false, 0},
        {"99999999999999999999999", false, 0},
        {"3.5", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+-3", false, 0},
        {"1e2", false, 0},
        {"0x10", false, 0},
    };
    for (const IntegerCase& c : cases) {
        std::int32_t value = -99;
        EXPECT_EQ(parseInteger(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : -99) << c.text;
    }
}

struct RealCase {
    const char* text;
    bool accepted;
    double value;
};

TEST(ParseReal, TakesFiniteDecimalNumbersWithAFullStop)
{
    const RealCase cases[] = {
        {"45", true, 45.0},  {"-3.5", true, -3.5}, {"+2.25", true, 2.25},    {".5", true, 0.5},
        {"5.", true, 5.0},   {"1e2", true, 100.0}, {"-2.5E-1", true, -0.25}, {"1e-999", true, 0.0},
        {"45,5", false, 0},  {"nan", false, 0},    {"-inf", false, 0},       {"infinity", false, 0},
        {"1e999", false, 0}, {"-1e309", false, 0}, {"0x1p3", false, 0},      {"12abc", false, 0},
        {".", false, 0},     {"-", false, 0},      {"1e", false, 0},         {"1e+", false, 0},
        {"1.2.3", false, 0}, {"", false, 0},
    };
    for (const RealCase& c : cases) {
        double value = -99.0;
        EXPECT_EQ(parseReal(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : -99.0) << c.text;
    }
}

std::vector<std::string> wordsOf(const std::string& input)
{
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    std::vector<std::string> words;
    Answer answer;
    while (readAnswer(in, answer)) {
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
