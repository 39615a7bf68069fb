/*
 * Checks the steps from a date to the sun's declination: day and month to a day number, day number
 * to an angle, and degrees to radians. Besides ordinary dates it feeds in days and months far out
 * of range, for which the results must still be defined.
 */
#include "solar/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "output/number_text.h"

namespace {

struct DayCase {
    std::int32_t day;
    std::int32_t month;
    std::int32_t expected;
};

TEST(DayOfYear, CountsA365DayYearWithoutLeapDays)
{
    // 21 June is 31 + 28 + 31 + 30 + 31 = 151 days plus 21, or 172. The day is added unchecked, so
    // 29 February and 1 March both give 60.
    const DayCase cases[] = {
        {1, 1, 1},
        {21, 3, 80},
        {21, 6, 172},
        {21, 12, 355},
        {31, 12, 365},
        {29, 2, 60},
        {1, 3, 60},
        {40, 1, 40},
        {0, 1, 0},
        {-5, 2, 26},
        // A month of 1 or less counts nothing before the day.
        {5, 0, 5},
        {5, -7, 5},
        {5, INT32_MIN, 5},
        // Beyond the table a month counts like December instead of reading past it.
        {1, 13, 335},
        {1, INT32_MAX, 335},
    };
    for (const DayCase& c : cases) {
        EXPECT_EQ(dayOfYear(c.day, c.month), c.expected) << c.day << "-" << c.month;
    }
}

TEST(DayOfYear, WrapsInsteadOfOverflowingForHugeDays)
{
    // December adds 334 days; INT32_MAX + 334 wraps round to INT32_MIN + 333.
    EXPECT_EQ(dayOfYear(INT32_MAX, 12), INT32_MIN + 333);
    EXPECT_EQ(dayOfYear(INT32_MIN, 1), INT32_MIN);
}

struct DeclinationCase {
    std::int32_t dayOfYear;
    const char* printed;
};

TEST(SolarDeclination, FollowsTheYearlySine)
{
    // The sine starts at day 80 and crosses zero again half a year later, at 262.5, hence the
    // change of sign between 262 and 263.
    const DeclinationCase cases[] = {
        {80, "0.000000"},  {172, "0.410106"},  {355, "-0.410047"},
        {262, "0.003568"}, {263, "-0.003492"}, {81, "0.007060"},
    };
    for (const DeclinationCase& c : cases) {
        EXPECT_STREQ(realText(solarDeclination(c.dayOfYear)).text, c.printed) << c.dayOfYear;
    }
    EXPECT_EQ(solarDeclination(80), 0.0);
}

TEST(SolarDeclination, StaysWithinTheTiltForAnyDay)
{
    // Taking 80 from INT32_MIN + 79 in 32 bits would just overflow.
    for (const std::int32_t n : {INT32_MIN, INT32_MIN + 79, -1000000, 0, 365, 1000000, INT32_MAX}) {
        const double d = solarDeclination(n);
        EXPECT_TRUE(std::isfinite(d)) << n;
        EXPECT_LE(std::fabs(d), kAxialTilt) << n;
    }
}

TEST(DegreesToRadians, TakesPiAs3Point1415)
{
    // 90 * 3.1415 / 180 is 1.57075, slightly short of a right angle.
    EXPECT_DOUBLE_EQ(degreesToRadians(90.0), 1.57075);
    EXPECT_NE(degreesToRadians(90.0), std::acos(0.0));  // the true right angle
    EXPECT_EQ(degreesToRadians(-180.0), -3.1415);
    EXPECT_EQ(degreesToRadians(0.0), 0.0);
}

}  // namespace
