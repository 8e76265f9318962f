#pragma once

#include <cstdint>
#include <vector>

// Where the trend's axes put their ticks: on round values. Pure.

// The step between ticks for about `ticks` of them across span: 1, 2 or 5
// times a power of ten (1 for a span that is 0, negative or not finite).
double RoundTickStep(double span, int ticks);
// The decimals a label needs to show multiples of step exactly (0 to 9).
int TickDecimals(double step);

// The step between ticks of the time axis for about `ticks` of them across
// spanMs: whole seconds (1, 2, 5, 10, 15, 30), minutes (1, 2, 5, 10, 15,
// 30), hours (1, 2, 3, 6, 12) or days (1, 2, 5, 10, ...); below a second 1,
// 2 or 5 times a power of ten milliseconds.
int64_t TimeTickStep(int64_t spanMs, int ticks);
// The times in [fromMs, toMs] that are whole steps of local time, the local
// time being offsetMs ahead of UTC (all times in ms since 1970 UTC).
std::vector<int64_t> TimeTicks(int64_t fromMs, int64_t toMs, int64_t stepMs, int64_t offsetMs);
