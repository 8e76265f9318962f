#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

// The cheap reading never runs ahead of the exact one and trails it by no
// more than the lag it states, so a deadline counted from it plus the lag
// is never early.
TEST(ClockTest, TheCoarseReadingTrailsTheExactOneByAtMostItsLag)
{
    const IClock& clock = SystemClock();
    const int64_t lag = clock.CoarseLagMilliseconds();
    EXPECT_GT(lag, 0);
    EXPECT_LE(lag, 1001);
    for (int round = 0; round < 2000; ++round) {
        const int64_t before = clock.MonotonicMilliseconds();
        const int64_t coarse = clock.CoarseMonotonicMilliseconds();
        const int64_t after = clock.MonotonicMilliseconds();
        ASSERT_LE(coarse, after) << "round " << round;
        ASSERT_GE(coarse + lag, before) << "round " << round;
    }
}

// A clock that gives no cheap reading of its own gives the exact one.
TEST(ClockTest, AClockWithoutACoarseReadingGivesItsExactOne)
{
    struct StoppedClock final : IClock {
        int64_t EpochMicroseconds() const override { return 0; }
        LocalTime LocalAt(int64_t) const override { return LocalTime(); }
        uint32_t Tick() const override { return 0; }
        int64_t MonotonicMilliseconds() const override { return 1234; }
        void Sleep(uint32_t) const override {}
    } clock;
    EXPECT_EQ(clock.CoarseMonotonicMilliseconds(), 1234);
    EXPECT_EQ(clock.CoarseLagMilliseconds(), 0);
}

} // namespace
