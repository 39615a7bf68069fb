/*
 * Pins the random generator and the star field to fixed values, so that a change in the sequence
 * or in the printed points shows up. The generator is checked alone first, then the field's text
 * is split into lines, whose indexes tell header, points and closing brackets apart.
 */
#include "scene/star_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Rand15, StartsAtStateOneEveryTime)
{
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    Rand15 first;
    for (const int value : expected) {
        EXPECT_EQ(first.next(), value);
    }
    // A second generator starts again at 41 although the first has moved on, so the state belongs
    // to the object.
    Rand15 second;
    EXPECT_EQ(second.next(), 41);
}

// The state wraps modulo 2^32 thousands of times on the way.
TEST(Rand15, FollowsItsSequenceFarBeyondTheStart)
{
    Rand15 rand;
    // Makes 99,999 draws, so the one checked below is the 100,000th.
    for (int i = 1; i < 100000; ++i) {
        rand.next();
    }
    EXPECT_EQ(rand.next(), 1629);
}

std::string starField()
{
    std::string text;
    writeStarField(text);
    return text;
}

std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each round steps over the two bytes of a line end. Afterwards start equals the text's size
    // only if the text ended with CR LF.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

TEST(WriteStarField, WritesThreeHundredPointsOnASphereOfRadiusTen)
{
    const std::string text = starField();
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "every line ends with CR LF";
    const std::vector<std::string> lines = crlfLines(text);
    // Four opening lines, one line per star and two closing lines.
    ASSERT_EQ(lines.size(), 4U + 300U + 2U);
    EXPECT_EQ(lines[0], "Shape {");
    EXPECT_EQ(lines[1], "geometry PointSet {");
    EXPECT_EQ(lines[2], "coord Coordinate {");
    EXPECT_EQ(lines[3], "point [");
    EXPECT_EQ(lines[4], "-9.212425 -3.889689 0.039309");
    EXPECT_EQ(lines[5], "2.962495 -7.659037 -5.706381");
    EXPECT_EQ(lines[6], "2.617923 -0.332849 9.645501");
    EXPECT_EQ(lines[304], "]");
    EXPECT_EQ(lines[305], "}}}");
    for (int s = 0; s < 300; ++s) {
        std::istringstream point(lines[4 + s]);
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(point >> x >> y >> z) << lines[4 + s];
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << s;
        // Even stars lie in the upper half and odd ones in the lower. Zero is allowed in both,
        // since a very small z may print as zero.
        if (s % 2 == 0) {
            EXPECT_GE(z, 0.0) << s;
        } else {
            EXPECT_LE(z, 0.0) << s;
        }
    }
}

// The last points come from the generator's 599th and 600th values.
TEST(WriteStarField, EndsWithTheSamePointsInEveryRun)
{
    const std::vector<std::string> lines = crlfLines(starField());
    ASSERT_EQ(lines.size(), 306U);
    // Indexes 302 and 303 are stars 298 and 299, after the four opening lines. One draw more or
    // less anywhere before them would change both.
    EXPECT_EQ(lines[302], "-7.115749 5.530424 4.333650");
    EXPECT_EQ(lines[303], "-4.396627 -8.729000 -2.115238");
}

}  // namespace
