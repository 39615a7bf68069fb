/*
 * Checks how numbers are turned into text and how a written file is closed. The closing function
 * is tried on a working temporary file and on a device that refuses all data, since a write error
 * may surface only at the close.
 */
#include "solar/text_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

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

TEST(RealText, HasRoomForTheLargestDouble)
{
    const RealText text = realText(-1.7976931348623157e308);
    // A minus sign, 309 digits, the point and six decimals make 317 characters, not counting the
    // terminating zero.
    EXPECT_EQ(std::string(text.text).size(), 317U);
}

TEST(CloseWrittenFile, ReportsSuccessAndAFullDevice)
{
    std::FILE* ok = std::tmpfile();
    ASSERT_NE(ok, nullptr);
    std::fputs("text\r\n", ok);
    EXPECT_EQ(closeWrittenFile(ok), 0);

    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::fputs("text\r\n", full);
    // The few bytes wait in the stream's buffer, so the device's refusal comes when closing
    // flushes them, and the result is the errno value.
    EXPECT_EQ(closeWrittenFile(full), ENOSPC);
}

}  // namespace
