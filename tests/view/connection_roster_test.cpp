// How many connections stay open, and which one makes room for a new one:
// the one idle the longest, or with none idle the oldest.
#include <gtest/gtest.h>

#include "view/connection_roster.h"

namespace {

TEST(ConnectionRoster, CapFollowsTheDescriptorsLeftTwoPerConnection)
{
    const struct {
        std::size_t descriptors;
        std::size_t cap;
    } rows[] = {
        {0, 4},     {32, 4},    {40, 4},     {48, 8},         {64, 16},
        {256, 112}, {544, 256}, {1024, 256}, {1U << 20, 256},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(connectionCap(row.descriptors), row.cap) << row.descriptors;
    }
}

TEST(ConnectionRoster, MakesRoomByClosingTheOneIdleTheLongestElseTheOldest)
{
    ConnectionRoster roster(3);
    const auto a = roster.add();
    const auto b = roster.add();
    EXPECT_FALSE(roster.toCloseForNew().has_value());
    const auto c = roster.add();
    // All idle: the first one added has waited the longest.
    EXPECT_EQ(roster.toCloseForNew(), a);
    roster.busy(a);
    EXPECT_EQ(roster.toCloseForNew(), b);
    // Idle again after an answer: now the last to have become idle.
    roster.busy(b);
    roster.idle(b);
    EXPECT_EQ(roster.toCloseForNew(), c);
    roster.busy(c);
    EXPECT_EQ(roster.toCloseForNew(), b);
    // None idle: the oldest.
    roster.busy(b);
    EXPECT_EQ(roster.toCloseForNew(), a);
    roster.remove(a);
    EXPECT_FALSE(roster.toCloseForNew().has_value());
    EXPECT_EQ(roster.size(), 2U);
    roster.remove(a);  // twice: nothing more
    EXPECT_EQ(roster.size(), 2U);
}

}  // namespace
