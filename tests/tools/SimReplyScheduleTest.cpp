// The replies that wait for their time.
#include <gtest/gtest.h>

#include "gateway/SimReplySchedule.h"

TEST(SimReplySchedule, GivesWhatIsDueByTimeThenInTheOrderAdded)
{
    SimReplySchedule schedule(8);
    EXPECT_FALSE(schedule.NextDueMs());
    const IpEndpoint to{0x7F000001, 5000};
    ASSERT_TRUE(schedule.Add(300, to, {1}));
    ASSERT_TRUE(schedule.Add(100, to, {2}));
    ASSERT_TRUE(schedule.Add(300, to, {3}));
    ASSERT_TRUE(schedule.Add(200, to, {4}));
    ASSERT_TRUE(schedule.Add(900, to, {5}));
    EXPECT_EQ(schedule.NextDueMs(), 100);
    EXPECT_TRUE(schedule.TakeDue(99).empty());

    std::vector<std::vector<uint8_t>> sent;
    for (const SimReplySchedule::Entry& entry : schedule.TakeDue(300)) {
        EXPECT_LE(entry.dueMs, 300);
        EXPECT_EQ(entry.to.port, 5000);
        sent.push_back(entry.reply);
    }
    EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{2}, {4}, {1}, {3}}));
    EXPECT_EQ(schedule.Size(), 1u);
    EXPECT_EQ(schedule.NextDueMs(), 900);
}

TEST(SimReplySchedule, TakesNoMoreThanItsLimit)
{
    SimReplySchedule schedule(2);
    const IpEndpoint to{0x7F000001, 5000};
    EXPECT_TRUE(schedule.Add(1, to, {1}));
    EXPECT_TRUE(schedule.Add(2, to, {2}));
    EXPECT_FALSE(schedule.Add(0, to, {3}));
    EXPECT_EQ(schedule.Size(), 2u);
    EXPECT_EQ(schedule.NextDueMs(), 1);
    EXPECT_EQ(schedule.TakeDue(1).size(), 1u);
    EXPECT_TRUE(schedule.Add(0, to, {3}));
}
