#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

// The cheap reading never runs ahead of the exact one and never goes back.
// How far it trails has no bound to test: a system that skipped ticks lets
// it fall behind by more than one.
TEST(ClockTest, TheCoarseReadingIsNeverAheadOfTheExactOneAndNeverGoesBack)
{
    const IClock& clock = SystemClock();
    int64_t previous = clock.CoarseMonotonicMilliseconds();
    for (int round = 0; round < 2000; ++round) {
        const int64_t coarse = clock.CoarseMonotonicMilliseconds();
        const int64_t after = clock.MonotonicMilliseconds();
        ASSERT_LE(coarse, after) << "round " << round;
        ASSERT_GE(coarse, previous) << "round " << round;
        previous = coarse;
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
}

} // namespace
