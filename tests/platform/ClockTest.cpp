#include <gtest/gtest.h>

#include <ctime>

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
// Stamps within one second and across seconds, in any order, each the
// system's local time of its own second with its own milliseconds.
TEST(ClockTest, EachStampIsTheLocalTimeOfItsOwnSecondWithItsMilliseconds)
{
    const int64_t base = 1767225599000; // a second before a year's end, UTC
    const int64_t stamps[] = {base + 5, base + 999, base + 1000, base + 1001, base + 998, base - 1, base + 86400000};
    for (const int64_t at : stamps) {
        const LocalTime time = SystemClock().LocalAt(at);
        const std::time_t second = static_cast<std::time_t>(at / 1000);
        std::tm parts{};
        localtime_r(&second, &parts);
        EXPECT_EQ(time.year, parts.tm_year + 1900) << at;
        EXPECT_EQ(time.month, parts.tm_mon + 1) << at;
        EXPECT_EQ(time.day, parts.tm_mday) << at;
        EXPECT_EQ(time.hour, parts.tm_hour) << at;
        EXPECT_EQ(time.minute, parts.tm_min) << at;
        EXPECT_EQ(time.second, parts.tm_sec) << at;
        EXPECT_EQ(time.millisecond, static_cast<int>(at % 1000)) << at;
    }
}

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
