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
};

// The real local time, read now.
LocalTime ReadLocalTime();

// Milliseconds since boot, suspended time included (CLOCK_BOOTTIME), cut to
// 32 bits. Compare two ticks by unsigned subtraction; wrap-around is harmless.
uint32_t ReadTickCount();

// Blocks the calling thread for the given milliseconds.
void SleepMilliseconds(uint32_t milliseconds);
