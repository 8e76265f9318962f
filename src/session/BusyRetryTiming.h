#pragma once

#include <cstdint>

// How a busy or delayed reply is repeated: the pause before the first
// repeat, doubled after each up to the longest, and the time from the first
// send after which no repeat is sent (the last reply is then the answer).
struct BusyRetryTiming {
    uint32_t firstPauseMs = 50;
    uint32_t longestPauseMs = 1000;
    uint32_t limitMs = 30000;
};
