#pragma once

// A fixed clock whose sleeps move its time on at once: a sleep of a second
// takes a millisecond, and the steady time (real time plus every sleep) says
// a second has passed. A simulator on the same time sees the pauses of the
// program as passed.
#include <atomic>
#include <cstdint>

#include "support/FixedClock.h"

class SteppingClock : public FixedClock {
public:
    int64_t MonotonicMilliseconds() const override
    {
        return SystemClock().MonotonicMilliseconds() + slept.load();
    }
    // With stepEpoch, the epoch time moves on with the sleeps too.
    int64_t EpochMicroseconds() const override
    {
        return FixedClock::EpochMicroseconds() + (stepEpoch ? slept.load() * 1000 : 0);
    }
    void Sleep(uint32_t milliseconds) const override
    {
        slept += milliseconds;
        SystemClock().Sleep(1);
    }

    // The milliseconds slept so far.
    mutable std::atomic<int64_t> slept{0};
    bool stepEpoch = false;
};
