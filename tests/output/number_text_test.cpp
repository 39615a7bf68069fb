#include "output/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct RealCase {
    double value;
    const char* expected;
};

TEST(RealText, PrintsSixDecimalsAndKeepsTheSignOfTinyNegatives)
{
    const RealCase cases[] = {
        {0.0, "0.000000"},   {-0.0, "0.000000"},     // a true zero of either sign
        {1e-17, "0.000000"}, {-1e-17, "-0.000000"},  // a rounding residue keeps its sign
        {-1.5, "-1.500000"}, {2.5980762, "2.598076"},
        {3.0, "3.000000"},   {1234567.25, "1234567.250000"},
    };
    for (const RealCase& c : cases) {
        EXPECT_STREQ(realText(c.value).text, c.expected) << c.value;
    }
}

std::string printfText(double value)
{
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Apart from the sign of zero, the text must be printf's to the last digit,
// ties and values a hair either side of a rounding boundary included.
TEST(RealText, AgreesWithPrintfEverywhereElse)
{
    std::vector<double> values = {
        0.0078125, -0.0078125,     0.0234375, 1.0 / 1024,         0.5e-6, 1.5e-6,
        2.5e-6,    4.9999999e-7,   5e-7,      5.0000001e-7,       1e-300, 5e-324,
        -5e-324,   0.999999499999, 0.9999995, 9.9999995,          2.675,  1e15,
        -1e15,     9.2e12,         9.3e12,    4503599627370496.0, 1e300,  -1.7976931348623157e308,
    };
    for (int i = 1; i < 4096; ++i) {
        values.push_back(i / 128.0);  // exact ties at the sixth decimal
        values.push_back(-i / 256.0);
        const double boundary = (i + 0.5) / 1e6;  // nearest doubles to a half
        values.push_back(boundary);
        values.push_back(std::nextafter(boundary, 0.0));
        values.push_back(std::nextafter(boundary, 1.0));
    }
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> exponent(-30.0, 16.0);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    }
    for (const double v : values) {
        if (v != 0.0) {
            ASSERT_EQ(realText(v).text, printfText(v)) << std::hexfloat << v;
        }
    }
}

TEST(RealText, HasRoomForTheLargestDouble)
{
    const RealText text = realText(-1.7976931348623157e308);
    EXPECT_EQ(std::string(text.text).size(), 317U);
}

}  // namespace
