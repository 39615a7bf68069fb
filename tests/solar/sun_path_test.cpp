#include "solar/sun_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output/number_text.h"
#include "solar/calendar.h"

namespace {

std::string printed(double value)
{
    return realText(value).text;
}

// A printed number with the sign of a printed zero dropped: rounding residues
// of either sign are equally right.
std::string unsignedZero(double value)
{
    const std::string text = printed(value);
    return text == "-0.000000" ? "0.000000" : text;
}

SunPath sample(double latitudeDegrees, double longitudeDegrees, std::int32_t day,
               std::int32_t month)
{
    SunPath path{};
    const double declination = solarDeclination(dayOfYear(day, month));
    EXPECT_TRUE(sampleSunPath(degreesToRadians(latitudeDegrees), degreesToRadians(longitudeDegrees),
                              declination, path));
    return path;
}

struct Sample {
    int k;
    const char* x;
    const char* y;
    const char* z;
};

TEST(SampleSunPath, EquinoxOnTheEquatorRisesStraightUp)
{
    const SunPath path = sample(0, 0, 21, 3);
    const Sample expected[] = {
        {0, "-3.000000", "0.000000", "0.000000"}, {5, "-1.500000", "0.000000", "2.598076"},
        {7, "-0.313585", "0.000000", "2.983566"}, {8, "0.313585", "0.000000", "2.983566"},
        {15, "3.000000", "0.000000", "0.000000"},
    };
    for (const Sample& s : expected) {
        EXPECT_EQ(printed(path.x[s.k]), s.x) << s.k;
        EXPECT_EQ(unsignedZero(path.z[s.k]), s.z) << s.k;
    }
    for (int k = 0; k < kSampleCount; ++k) {
        // Positive residues: the scene shows them negated as -0.000000.
        EXPECT_EQ(printed(path.y[k]), "0.000000") << k;
        EXPECT_GT(path.y[k], 0.0) << k;
    }
}

TEST(SampleSunPath, MidsummerAtLatitude45MatchesTheTable)
{
    const SunPath path = sample(45, 0, 21, 6);
    const Sample expected[] = {
        {0, "-2.477645", "-1.691531", "0.000000"}, {1, "-2.706617", "-1.194736", "0.496817"},
        {2, "-2.740330", "-0.672770", "1.018808"}, {3, "-2.576352", "-0.163286", "1.528316"},
        {4, "-2.226511", "0.296960", "1.988583"},  {5, "-1.716047", "0.674765", "2.366406"},
        {6, "-1.081784", "0.942874", "2.634527"},  {7, "-0.369480", "1.081945", "2.773604"},
    };
    for (const Sample& s : expected) {
        EXPECT_EQ(printed(path.x[s.k]), s.x) << s.k;
        EXPECT_EQ(printed(path.y[s.k]), s.y) << s.k;
        EXPECT_EQ(unsignedZero(path.z[s.k]), s.z) << s.k;
        // The afternoon mirrors the morning.
        const int m = kSampleCount - 1 - s.k;
        EXPECT_EQ(printed(-path.x[m]), s.x) << m;
        EXPECT_EQ(printed(path.y[m]), s.y) << m;
        EXPECT_EQ(unsignedZero(path.z[m]), s.z) << m;
    }
}

TEST(SampleSunPath, PolarNightHasNoPath)
{
    SunPath path{};
    EXPECT_FALSE(
        sampleSunPath(degreesToRadians(80), 0.0, solarDeclination(dayOfYear(21, 12)), path));
    EXPECT_FALSE(
        sampleSunPath(degreesToRadians(-80), 0.0, solarDeclination(dayOfYear(21, 6)), path));
}

TEST(SampleSunPath, MidnightSunGoesOnceRoundTheSky)
{
    const SunPath path = sample(80, 0, 21, 6);
    for (int k = 0; k < kSampleCount; ++k) {
        EXPECT_TRUE(std::isfinite(path.x[k]) && std::isfinite(path.y[k]) &&
                    std::isfinite(path.z[k]));
        EXPECT_GT(path.z[k], 0.0) << k;  // never below the horizon
    }
    // First and last samples meet at midnight, low in the north.
    EXPECT_EQ(unsignedZero(path.x[0]), unsignedZero(path.x[15]));
    EXPECT_EQ(printed(path.y[0]), printed(path.y[15]));
    EXPECT_LT(path.y[0], 0.0);
    EXPECT_EQ(printed(path.z[0]), "0.700082");  // 3 sin(latitude + declination - pi/2)
}

TEST(SampleSunPath, LongitudeChangesNothingButZeroSigns)
{
    for (const auto& date : {std::pair<int, int>{21, 6}, {21, 3}, {10, 11}}) {
        const SunPath reference = sample(45, 0, date.first, date.second);
        for (const double longitude : {-180.0, -97.5, 2.35, 120.0, 180.0}) {
            const SunPath moved = sample(45, longitude, date.first, date.second);
            for (int k = 0; k < kSampleCount; ++k) {
                EXPECT_EQ(unsignedZero(moved.x[k]), unsignedZero(reference.x[k]))
                    << longitude << " " << k;
                EXPECT_EQ(unsignedZero(moved.y[k]), unsignedZero(reference.y[k]))
                    << longitude << " " << k;
                EXPECT_EQ(unsignedZero(moved.z[k]), unsignedZero(reference.z[k]))
                    << longitude << " " << k;
            }
        }
    }
}

// Every latitude against every day of the year, at both ends of the
// longitude range: a path, when there is one, is finite and lies on the dome.
TEST(SampleSunPath, EveryPlaceAndDayGivesFinitePointsOnTheDome)
{
    int withPath = 0;
    int without = 0;
    for (int tenths = -900; tenths <= 900; tenths += 5) {
        const double latitude = degreesToRadians(tenths / 10.0);
        for (std::int32_t day = 1; day <= 365; ++day) {
            const double declination = solarDeclination(day);
            for (const double longitudeDegrees : {-180.0, 0.0, 180.0}) {
                SunPath path{};
                if (!sampleSunPath(latitude, degreesToRadians(longitudeDegrees), declination,
                                   path)) {
                    ++without;
                    continue;
                }
                ++withPath;
                for (int k = 0; k < kSampleCount; ++k) {
                    const double r2 =
                        path.x[k] * path.x[k] + path.y[k] * path.y[k] + path.z[k] * path.z[k];
                    ASSERT_TRUE(std::isfinite(r2)) << tenths << " " << day << " " << k;
                    ASSERT_NEAR(r2, 9.0, 1e-9) << tenths << " " << day << " " << k;
                }
            }
        }
    }
    EXPECT_GT(withPath, 0);
    EXPECT_GT(without, 0);
}

}  // namespace
