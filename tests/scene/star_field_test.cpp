#include "scene/star_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    Rand15 second;
    EXPECT_EQ(second.next(), 41);
}

TEST(Rand15, StaysWithinFifteenBits)
{
    Rand15 rand;
    for (int i = 0; i < 100000; ++i) {
        const int value = rand.next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

std::string starField()
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    writeStarField(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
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
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 10.0, 1e-5) << s;
        if (s % 2 == 0) {
            EXPECT_GE(z, 0.0) << s;
        } else {
            EXPECT_LE(z, 0.0) << s;
        }
    }
}

TEST(WriteStarField, IsTheSameEveryTime)
{
    EXPECT_EQ(starField(), starField());
}

}  // namespace
