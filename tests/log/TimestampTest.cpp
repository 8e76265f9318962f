#include <string>

#include <gtest/gtest.h>

#include "log/Timestamp.h"
#include "support/FixedClock.h"

namespace {

LocalTime At(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    LocalTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.millisecond = millisecond;
    return time;
}

struct StampCase {
    LocalTime time;
    const char* text;
    const char* expected;
};

TEST(TimestampTest, FormatsByTheRule)
{
    const StampCase cases[] = {
        {At(2026, 3, 5, 7, 4, 9, 8), "Sleep: 100 ms.", "03/05/2026 07:04:09:08 Sleep: 100 ms."},
        {At(2026, 3, 5, 7, 4, 9, 5), "x", "03/05/2026 07:04:09:05 x"},
        {At(2026, 3, 5, 7, 4, 9, 0), "x", "03/05/2026 07:04:09:00 x"},
        {At(2026, 3, 5, 7, 4, 9, 99), "x", "03/05/2026 07:04:09:99 x"},
        {At(2026, 3, 5, 7, 4, 9, 123), "x", "03/05/2026 07:04:09:123 x"},
        {At(2026, 12, 31, 23, 59, 59, 999), "", "12/31/2026 23:59:59:999 "},
        {At(1999, 1, 1, 0, 0, 0, 100), "x", "01/01/1999 00:00:00:100 x"},
        // The year has a minimum width of 2: a short year is padded with a blank.
        {At(7, 1, 1, 0, 0, 0, 0), "x", "01/01/ 7 00:00:00:00 x"},
        // A text holding format characters is kept as it stands.
        {At(2026, 3, 5, 7, 4, 9, 8), "100% %s %d %n", "03/05/2026 07:04:09:08 100% %s %d %n"},
    };
    for (const StampCase& c : cases) {
        EXPECT_EQ(FormatTimestamp(c.time, c.text), c.expected) << c.expected;
    }
}

TEST(TimestampTest, FourDigitYearLeaves23CharactersBeforeTheText)
{
    for (int ms : {0, 7, 45, 99}) {
        std::string stamped = FormatTimestamp(At(2026, 3, 9, 14, 5, 7, ms), "T");
        EXPECT_EQ(stamped.find('T'), 23u) << stamped;
    }
    EXPECT_EQ(FormatTimestamp(At(2026, 3, 9, 14, 5, 8, 146), "T").find('T'), 24u);
}

TEST(TimestampTest, KeepsATextWithAZeroByteWhole)
{
    std::string text("a\0b", 3);
    EXPECT_EQ(FormatTimestamp(At(2026, 3, 5, 7, 4, 9, 8), text),
              std::string("03/05/2026 07:04:09:08 a\0b", 26));
}

TEST(StampTextTest, StampsWithTheClocksLocalTime)
{
    const FixedClock clock(At(2026, 3, 5, 7, 4, 9, 8));
    EXPECT_EQ(StampText(clock, "Looping Request commands...."),
              "03/05/2026 07:04:09:08 Looping Request commands....");
}

TEST(StampTextTest, TheSystemClockReadsTheRealTime)
{
    const LocalTime now = SystemClock().LocalNow();
    EXPECT_GE(now.year, 2000);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    // The same instant, as the epoch time and as the local time.
    const int64_t instant = SystemClock().EpochMilliseconds();
    EXPECT_EQ(SystemClock().LocalAt(instant).millisecond, static_cast<int>(instant % 1000));
}

} // namespace
