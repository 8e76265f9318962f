// Where the trend's axes tick: round values, whole seconds and minutes.
#include <gtest/gtest.h>

#include <cmath>

#include "app/window/AxisTicks.h"

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

}  // namespace

TEST(AxisTicksTest, ValueStepsAreOneTwoOrFiveTimesAPowerOfTen)
{
    const struct {
        double span;
        int ticks;
        double step;
        int decimals;
    } cases[] = {
        {10, 5, 2, 0},        {1, 5, 0.2, 1},      {0.9, 5, 0.2, 1},     {7.3, 5, 2, 0},
        {100, 5, 20, 0},      {101, 5, 50, 0},     {0.013, 5, 0.005, 3}, {25, 5, 5, 0},
        {1e6, 4, 5e5, 0},     {3, 3, 1, 0},        {0.0004, 4, 0.0001, 4},
        {0, 5, 1, 0},         {-2, 5, 1, 0},       {INFINITY, 5, 1, 0},  {NAN, 5, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " over " << c.ticks);
        const double step = RoundTickStep(c.span, c.ticks);
        EXPECT_NEAR(step, c.step, c.step * 1e-12);
        EXPECT_EQ(TickDecimals(step), c.decimals);
        // Never many more ticks than asked for, and never fewer than half.
        if (c.span > 0 && std::isfinite(c.span)) {
            EXPECT_LE(c.span / step, c.ticks + 1e-9);
            EXPECT_GT(c.span / step, c.ticks / 2.5);
        }
    }
}

TEST(AxisTicksTest, TimeStepsAreWholeSecondsMinutesHoursOrDays)
{
    const struct {
        int64_t span;
        int ticks;
        int64_t step;
    } cases[] = {
        {10 * kSecond, 8, 2 * kSecond},   {10 * kSecond, 10, kSecond},      {60 * kSecond, 8, 10 * kSecond},
        {90 * kSecond, 8, 15 * kSecond},  {5 * kMinute, 8, kMinute},        {10 * kMinute, 8, 2 * kMinute},
        {kHour, 8, 10 * kMinute},         {3 * kHour, 8, 30 * kMinute},     {kDay, 8, 3 * kHour},
        {10 * kDay, 8, 2 * kDay},         {2 * kSecond, 8, 500},            {300, 3, 100},
        {1, 8, 1},                        {0, 8, kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " ms over " << c.ticks);
        EXPECT_EQ(TimeTickStep(c.span, c.ticks), c.step);
    }
}

TEST(AxisTicksTest, TimeTicksFallOnWholeStepsOfLocalTime)
{
    // 2026-01-01 00:00:00 UTC, then 7.3 s later, 31.2 s long.
    const int64_t midnight = 1'767'225'600'000;
    const int64_t from = midnight + 7'300;
    const int64_t to = from + 31'200;
    EXPECT_EQ(TimeTicks(from, to, 10 * kSecond, 0),
              (std::vector<int64_t>{midnight + 10'000, midnight + 20'000, midnight + 30'000}));
    // Two hours ahead of UTC: a whole local hour is a whole UTC hour; a
    // 45-minute offset moves whole hours off the UTC ones.
    EXPECT_EQ(TimeTicks(midnight - kMinute, midnight + kHour, kHour, 2 * kHour),
              (std::vector<int64_t>{midnight, midnight + kHour}));
    EXPECT_EQ(TimeTicks(midnight, midnight + 2 * kHour, kHour, 45 * kMinute),
              (std::vector<int64_t>{midnight + 15 * kMinute, midnight + 75 * kMinute}));
    // Ends that are ticks are kept; before 1970 too.
    EXPECT_EQ(TimeTicks(-2 * kSecond, 0, kSecond, 0), (std::vector<int64_t>{-2000, -1000, 0}));
    EXPECT_TRUE(TimeTicks(to, from, kSecond, 0).empty());
    EXPECT_TRUE(TimeTicks(from, to, 0, 0).empty());
}
