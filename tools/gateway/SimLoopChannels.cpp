/*
 * Keeps one end time per loop and moves it on with each booking; the lowest int64_t marks a loop
 * without bookings.
 */
#include "gateway/SimLoopChannels.h"

#include <algorithm>
#include <limits>

SimLoopChannels::SimLoopChannels(unsigned count)
    : m_freeAtMs(std::max(count, 1u), std::numeric_limits<int64_t>::min())
{
}

int64_t SimLoopChannels::Book(unsigned channel, int64_t arrivalMs, int64_t durationMs)
{
    int64_t& freeAt = m_freeAtMs[channel % m_freeAtMs.size()];
    // Free at 500, arrival 200, duration 300: ends at 800.
    const int64_t start = std::max(arrivalMs, freeAt);
    freeAt = start + durationMs;
    m_busyMs += durationMs;
    return freeAt;
}

int64_t SimLoopChannels::FreeAtMs(unsigned channel) const
{
    return m_freeAtMs[channel % m_freeAtMs.size()];
}
