#pragma once

// A clock for tests: every stamp shows one local time, the tick is what the
// test sets, the epoch time is fixed unless set; deadlines and sleeps run on
// real time (sockets wait for real).
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

class FixedClock : public IClock {
public:
    static constexpr LocalTime kDefaultTime{2026, 3, 5, 7, 4, 9, 8};

    explicit FixedClock(LocalTime local = kDefaultTime) : m_local(local) {}

    int64_t EpochMicroseconds() const override { return epochMilliseconds.load() * 1000; }
    LocalTime LocalAt(int64_t) const override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_local;
    }
    uint32_t Tick() const override { return tick.load(); }
    int64_t MonotonicMilliseconds() const override { return SystemClock().MonotonicMilliseconds(); }
    void Sleep(uint32_t milliseconds) const override { SystemClock().Sleep(milliseconds); }

    // The local time every stamp shows from now on.
    void SetLocal(const LocalTime& local)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_local = local;
    }

    // What the test sets: the tick and the instant (ms since the epoch).
    std::atomic<uint32_t> tick{0};
    std::atomic<int64_t> epochMilliseconds{1772694249008};

private:
    mutable std::mutex m_lock;
    LocalTime m_local;
};

// The real clock, but for the tick, which is what the test sets.
class SetTickClock : public IClock {
public:
    explicit SetTickClock(uint32_t startTick = 0) : tick(startTick) {}

    int64_t EpochMicroseconds() const override { return SystemClock().EpochMicroseconds(); }
    LocalTime LocalAt(int64_t epochMilliseconds) const override { return SystemClock().LocalAt(epochMilliseconds); }
    uint32_t Tick() const override { return tick.load(); }
    int64_t MonotonicMilliseconds() const override { return SystemClock().MonotonicMilliseconds(); }
    void Sleep(uint32_t milliseconds) const override { SystemClock().Sleep(milliseconds); }

    std::atomic<uint32_t> tick{0};
};
