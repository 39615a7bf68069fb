#include "app/listing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WriteListingLine, WritesXYZAndASpaceBeforeTheLineEnd)
{
    SunPath path{};
    path.x[3] = -1.5;
    path.y[3] = -0.0;
    path.z[3] = 2.5980762;
    path.x[4] = -1e-12;
    std::string text;
    writeListingLine(text, path, 3);
    writeListingLine(text, path, 4);
    EXPECT_EQ(text, "-1.500000 0.000000 2.598076 \r\n-0.000000 0.000000 0.000000 \r\n");
}

TEST(WriteDateListing, WritesSixteenLinesInSampleOrderThenTwoEmptyLines)
{
    SunPath path{};
    for (int k = 0; k < kSampleCount; ++k) {
        path.x[k] = k;
    }
    std::string text = "before\r\n";
    writeDateListing(text, path);
    std::string expected = "before\r\n";
    for (int k = 0; k < kSampleCount; ++k) {
        expected += std::to_string(k) + ".000000 0.000000 0.000000 \r\n";
    }
    EXPECT_EQ(text, expected + "\r\n\r\n");
}

}  // namespace
