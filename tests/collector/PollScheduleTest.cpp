#include <gtest/gtest.h>

#include "collector/PollSchedule.h"

namespace {

TEST(PollScheduleTest, APollShorterThanItsPeriodSkipsNothing)
{
    CPollSchedule schedule({1000}, 0);
    for (int64_t slot = 0; slot < 5; ++slot) {
        const int64_t now = slot * 1000;
        ASSERT_EQ(schedule.Due(now), 0u) << slot;
        schedule.Begin(0, now);
        schedule.End(0, now + 200);
        EXPECT_EQ(schedule.Due(now + 200), std::nullopt);
        EXPECT_EQ(schedule.MsUntilNext(now + 200), 800);
    }
    EXPECT_EQ(schedule.Polls(0), 5u);
    EXPECT_EQ(schedule.Skipped(0), 0u);
}

TEST(PollScheduleTest, SlotsThatPassWhileAPollRunsAreSkippedAndCounted)
{
    struct Case {
        int64_t endMs;
        uint64_t skipped;
        int64_t nextDueMs;
    };
    // A 1 s class whose poll began at 0.
    const Case cases[] = {
        {999, 0, 1000},  // within its period
        {1000, 0, 1000}, // the next slot has just come: due, not skipped
        {1001, 1, 2000}, // ran past the next slot
        {3500, 3, 4000}, // past three slots
    };
    for (const Case& c : cases) {
        CPollSchedule schedule({1000}, 0);
        schedule.Begin(0, 0);
        schedule.End(0, c.endMs);
        EXPECT_EQ(schedule.Skipped(0), c.skipped) << c.endMs;
        EXPECT_EQ(schedule.MsUntilNext(0), c.nextDueMs) << c.endMs;
    }
}

TEST(PollScheduleTest, AClassWaitingBehindAnotherTakesItsLatestSlot)
{
    // A 1 s and a 300 ms class, both due at 0; the slow one's poll takes 1 s.
    CPollSchedule schedule({1000, 300}, 0);
    ASSERT_EQ(schedule.Due(0), 0u);
    schedule.Begin(0, 0);
    schedule.End(0, 1000);
    // The fast class waited through its slots at 0, 300, 600 and 900: it
    // takes the one at 900, the three before it are skipped.
    ASSERT_EQ(schedule.Due(1000), 1u);
    schedule.Begin(1, 1000);
    EXPECT_EQ(schedule.Skipped(1), 3u);
    schedule.End(1, 1010);
    EXPECT_EQ(schedule.MsUntilNext(1010), 0) << "the slow class's next slot at 1000 is due";
    EXPECT_EQ(schedule.Due(1010), 0u);
    schedule.Begin(0, 1010);
    schedule.End(0, 1020);
    EXPECT_EQ(schedule.MsUntilNext(1020), 1200 - 1020);
    EXPECT_EQ(schedule.Skipped(0), 0u);
}

} // namespace
