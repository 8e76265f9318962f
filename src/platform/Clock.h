#pragma once

#include <cstdint>

// Local date and time with milliseconds, as the program stamps its texts.
struct LocalTime {
    int year = 0;        // four digits, e.g. 2026
    int month = 0;       // 1..12
    int day = 0;         // 1..31
    int hour = 0;        // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0; // 0..999
    // Minutes east of UTC of this local time (120 for UTC+02:00); filled by
    // LocalTimeAt only.
    int utcOffsetMinutes = 0;
};

// The real local time, read now.
LocalTime ReadLocalTime();

// Milliseconds since 1970-01-01 00:00 UTC, read now.
int64_t ReadWallClockMilliseconds();

// The local time, with its offset from UTC, of an instant in milliseconds
// since 1970-01-01 00:00 UTC.
LocalTime LocalTimeAt(int64_t epochMilliseconds);

// Milliseconds since boot, suspended time included (CLOCK_BOOTTIME), cut to
// 32 bits. Compare two ticks by unsigned subtraction; wrap-around is harmless.
uint32_t ReadTickCount();

// Blocks the calling thread for the given milliseconds.
void SleepMilliseconds(uint32_t milliseconds);
