#pragma once

#include <cstdint>
#include <vector>

// The loops behind a simulated gateway, as a multiplexer has them: each
// carries one transaction at a time, in the order they came; the loops run
// in parallel. Times are milliseconds of the simulator's clock.
class SimLoopChannels {
public:
    // count: the number of loops (at least one).
    explicit SimLoopChannels(unsigned count);

    // Books a transaction of durationMs that arrived at arrivalMs on the
    // channel (taken modulo the count): it starts once the transactions
    // booked before it on that loop are done. Gives the time it ends.
    int64_t Book(unsigned channel, int64_t arrivalMs, int64_t durationMs);
    // When the channel is free again (arrival times before it wait).
    int64_t FreeAtMs(unsigned channel) const;
    // The sum of every duration booked: the time the loops were busy.
    int64_t BusyMs() const { return m_busyMs; }

private:
    std::vector<int64_t> m_freeAtMs;
    int64_t m_busyMs = 0;
};
