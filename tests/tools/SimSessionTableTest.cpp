// The simulator's sessions, one per client endpoint.
#include <gtest/gtest.h>

#include "gateway/SimSessionTable.h"

namespace {

const IpEndpoint kA{0x7F000001, 40001};
const IpEndpoint kB{0x7F000001, 40002};
const IpEndpoint kC{0x7F000002, 40001};

} // namespace

TEST(SimSessionTable, ALimitCountsEndpointsNotInitiates)
{
    SimSessionTable table(2);
    EXPECT_TRUE(table.CanOpen(kA));
    table.Open(kA, 1000, 0);
    table.Open(kA, 1000, 10);
    table.Open(kB, 1000, 0);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_TRUE(table.CanOpen(kA));
    EXPECT_FALSE(table.CanOpen(kC)); // same port, other address
    table.Close(kB);
    table.Close(kB);
    EXPECT_TRUE(table.CanOpen(kC));
    EXPECT_EQ(table.Count(), 1u);
}

TEST(SimSessionTable, WithoutALimitEveryoneGetsOne)
{
    SimSessionTable table(0);
    for (uint16_t port = 1; port <= 100; ++port) table.Open(IpEndpoint{1, port}, 1000, 0);
    EXPECT_TRUE(table.CanOpen(kA));
    EXPECT_EQ(table.Count(), 100u);
}

TEST(SimSessionTable, SilenceLongerThanTheInactivityTimeEndsASession)
{
    SimSessionTable table(0);
    table.Open(kA, 1000, 0);
    table.Open(kB, 5000, 0);
    table.Expire(1000); // exactly the time: kept
    EXPECT_EQ(table.Count(), 2u);
    table.Touch(kA, 900);
    table.Expire(1900);
    EXPECT_EQ(table.Count(), 2u);
    table.Expire(1901);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_TRUE(table.CanOpen(kA));
    table.Expire(5001);
    EXPECT_EQ(table.Count(), 0u);
}
