/*
 * Checks the sampled path of the sun in three ways: against fixed printed numbers, against
 * properties such as the symmetry of morning and afternoon, and against separately written
 * formulas. Dates pass through the calendar functions to a declination, which goes to the sampler
 * with latitude and longitude in radians. Printed comparisons work to six decimals and may ignore
 * the sign of zero, while the comparison with the formulas uses the raw doubles.
 */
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
    // Only the exact text of a negative zero is changed; -0.000001 keeps its sign and would still
    // fail a comparison with zero.
    const std::string text = printed(value);
    return text == "-0.000000" ? "0.000000" : text;
}

// Takes degrees and a calendar date and expects the sun to rise. If it does not, the failure is
// recorded and the path is returned all the same, so this helper does not suit polar night.
SunPath sample(double latitudeDegrees, double longitudeDegrees, std::int32_t day,
               std::int32_t month)
{
    SunPath path{};
    const double declination = solarDeclination(dayOfYear(day, month));
    EXPECT_TRUE(sampleSunPath(degreesToRadians(latitudeDegrees), degreesToRadians(longitudeDegrees),
                              declination, path));
    return path;
}

// The expected coordinates of sample k, kept as printed text so that they are compared to the
// sixth decimal.
struct Sample {
    int k;
    const char* x;
    const char* y;
    const char* z;
};

TEST(SampleSunPath, EquinoxOnTheEquatorRisesStraightUp)
{
    const SunPath path = sample(0, 0, 21, 3);
    // The day spans 180 degrees of hour angle here, in 15 steps of 12. Sample 5 is 30 degrees
    // before noon: x = -3 sin 30 = -1.5 and z = 3 cos 30 = 2.598076.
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
        // The residue must be above zero, not just print as zero: a true zero of either sign
        // prints without a minus, so its negation would not show one.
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
    // The table stops at sample 7 because sample 15 - k mirrors sample k: x changes sign, y and z
    // stay. The pairs run from 0 and 15 to 7 and 8, so all 16 samples are covered.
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
    // At latitude 80 with the sun about 23.5 degrees south, its noon height is 90 - 80 - 23.5 =
    // -13.5 degrees. The second case is the same in the other hemisphere.
    SunPath path{};
    EXPECT_FALSE(
        sampleSunPath(degreesToRadians(80), 0.0, solarDeclination(dayOfYear(21, 12)), path));
    EXPECT_FALSE(
        sampleSunPath(degreesToRadians(-80), 0.0, solarDeclination(dayOfYear(21, 6)), path));
}

TEST(SampleSunPath, MidnightSunGoesOnceRoundTheSky)
{
    // With the sun up all day the hour angle runs through a full 360 degrees in 15 steps of 24, so
    // samples 0 and 15 fall on the same point.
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
        // Both ends of the longitude range are included. Rounding may differ with the longitude,
        // so residues can change sign, but no printed digit may change.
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

// Where the sun stands, from the textbook formulas of horizontal coordinates,
// written apart from the sampler: x across the meridian (before noon, a
// positive hour angle, on the -x side), y toward the south, z up, on the
// dome of radius 3.
struct Position {
    double x;
    double y;
    double z;
};

Position textbookPosition(double latitude, double declination, double hourAngle)
{
    const double sinLat = std::sin(latitude);
    const double cosLat = std::cos(latitude);
    const double sinDec = std::sin(declination);
    const double cosDec = std::cos(declination);
    // At latitude 45 with declination 0, noon (hour angle 0) gives x = 0 and y = z = 3 sin 45,
    // about 2.12. Six hours earlier the hour angle is 90 degrees and the point is (-3, 0, 0), due
    // east on the horizon.
    return Position{
        -3.0 * cosDec * std::sin(hourAngle),
        3.0 * (sinLat * cosDec * std::cos(hourAngle) - cosLat * sinDec),
        3.0 * (sinLat * sinDec + cosLat * cosDec * std::cos(hourAngle)),
    };
}

// Sunrise's hour angle: pi when the sun never sets.
double textbookHalfDay(double latitude, double declination)
{
    // At latitude 45 in midsummer the cosine is about -0.435, so the sun rises some 116 degrees
    // before noon. Above 1 the sun would not rise and acos would give NaN, so the caller must rule
    // that case out first.
    const double cosine = -std::tan(latitude) * std::tan(declination);
    return cosine <= -1.0 ? std::acos(-1.0) : std::acos(cosine);
}

// A place and date to try. The text in what is not owned and must outlive the check; the day may
// lie far outside its month.
struct PlaceAndDay {
    const char* what;
    double latitude;   // degrees
    double longitude;  // degrees
    std::int32_t day;
    std::int32_t month;
};

// The sampler against the textbook: whether the sun rises (its noon height
// is not below the horizon), and each sample at its equal step of hour
// angle from sunrise to sunset. A millionth is the last printed decimal.
void expectTextbookPath(const PlaceAndDay& c)
{
    const double latitude = degreesToRadians(c.latitude);
    const double declination = solarDeclination(dayOfYear(c.day, c.month));
    // This sum equals cos(latitude - declination), the sine of the sun's altitude at noon.
    const double noonHeight =
        std::sin(latitude) * std::sin(declination) + std::cos(latitude) * std::cos(declination);
    SunPath path{};
    const bool rises = sampleSunPath(latitude, degreesToRadians(c.longitude), declination, path);
    // Sampler and formula must agree on whether there is a path before samples are compared. A
    // failed ASSERT leaves only this helper, so the caller goes on with its next case.
    ASSERT_EQ(rises, noonHeight >= 0.0) << c.what;
    if (!rises) {
        return;
    }
    const double halfDay = textbookHalfDay(latitude, declination);
    for (int k = 0; k < kSampleCount; ++k) {
        // Runs from +halfDay at sample 0 to -halfDay at sample 15, so morning comes first.
        const double hourAngle = halfDay - k * (2.0 * halfDay / (kSampleCount - 1));
        const Position expected = textbookPosition(latitude, declination, hourAngle);
        ASSERT_TRUE(std::isfinite(path.x[k]) && std::isfinite(path.y[k]) &&
                    std::isfinite(path.z[k]))
            << c.what << " sample " << k;
        // The tolerance is a tenth of the last printed decimal.
        EXPECT_NEAR(path.x[k], expected.x, 1e-7) << c.what << " sample " << k;
        EXPECT_NEAR(path.y[k], expected.y, 1e-7) << c.what << " sample " << k;
        EXPECT_NEAR(path.z[k], expected.z, 1e-7) << c.what << " sample " << k;
    }
}

TEST(SampleSunPath, FollowsTheTextbookWhereTheFormulasAreStretched)
{
    // At 90 degrees the shortened pi leaves the latitude just under a right angle, so its tangent
    // is huge but finite. 66.5 and 66.6 lie on either side of the limit for a midwinter sunrise,
    // about 90 - 23.49 = 66.51 degrees. The smallest day is written as a subtraction because
    // 2147483648 does not fit an int.
    const PlaceAndDay cases[] = {
        {"north pole, midsummer", 90, 0, 21, 6},
        {"north pole, equinox", 90, 0, 21, 3},
        {"north pole, midwinter", 90, 0, 21, 12},
        {"south pole, midwinter", -90, 0, 21, 6},
        {"south pole, midsummer", -90, 0, 21, 12},
        {"arctic circle, midsummer", 66.5, 0, 21, 6},
        {"arctic circle, midwinter, barely rises", 66.5, 0, 21, 12},
        {"just inside the arctic circle, midwinter", 66.6, 0, 21, 12},
        {"antarctic circle, midwinter", -66.5, 0, 21, 6},
        {"antarctic circle, midsummer", -66.5, 0, 21, 12},
        {"midnight sun, the midnight sample due north", -70, 0, 1, 1},
        {"tropic, sun through the zenith", 23.5, 0, 21, 6},
        {"equator, equinox", 0, 0, 21, 3},
        {"equator, midsummer", 0, 0, 21, 6},
        {"mid-latitude, equinox", 45, 0, 21, 3},
        {"mid-latitude, midwinter", 45, 0, 21, 12},
        {"southern mid-latitude, midsummer", -45, 0, 21, 12},
        {"date line east", 45, 180, 21, 6},
        {"date line west", 45, -180, 21, 6},
        {"day 400 of January", 45, 0, 400, 1},
        {"day -300 of June", -30, 10, -300, 6},
        {"largest day", 60, -120, 2147483647, 12},
        {"smallest day", 60, 120, -2147483647 - 1, 1},
    };
    for (const PlaceAndDay& c : cases) {
        expectTextbookPath(c);
    }
}

TEST(SampleSunPath, FollowsTheTextbookOverACoarseGridOfPlacesAndDays)
{
    for (int latitude = -90; latitude <= 90; latitude += 5) {
        // Month 1 adds nothing to the day, so the loop variable is the day of the year itself.
        for (std::int32_t day = 1; day <= 365; day += 8) {
            for (const double longitude : {-180.0, 0.0, 97.5}) {
                // A named string keeps the characters behind c_str() alive until the check has
                // returned.
                const std::string what = std::to_string(latitude) + " degrees, day " +
                                         std::to_string(day) + ", longitude " +
                                         std::to_string(longitude);
                expectTextbookPath(
                    PlaceAndDay{what.c_str(), static_cast<double>(latitude), longitude, day, 1});
            }
        }
    }
}

}  // namespace
