#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace {

// The local time of a broken-down time and its milliseconds.
LocalTime FromParts(const std::tm& parts, int millisecond)
{
    LocalTime time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    // A leap second shows as 60; keep the stamp in the ordinary range.
    time.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    time.millisecond = millisecond;
    time.utcOffsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
    return time;
}

int64_t Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LocalTime LocalTimeAt(int64_t epochMilliseconds)
{
    int64_t seconds = epochMilliseconds / 1000;
    int64_t millisecond = epochMilliseconds % 1000;
    if (millisecond < 0) {
        millisecond += 1000;
        --seconds;
    }
    // Every message of an exchange is stamped, most within the same second:
    // each thread keeps the local time of the last second it turned, which
    // stays the same for the whole of that second but for its milliseconds.
    thread_local time_t cachedSecond = -1;
    thread_local LocalTime cached;
    const time_t when = static_cast<time_t>(seconds);
    if (when != cachedSecond) {
        std::tm parts{};
        localtime_r(&when, &parts);
        cached = FromParts(parts, 0);
        cachedSecond = when;
    }
    LocalTime time = cached;
    time.millisecond = static_cast<int>(millisecond);
    return time;
}

class CSystemClock final : public IClock {
public:
    int64_t EpochMicroseconds() const override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }

    LocalTime LocalAt(int64_t epochMilliseconds) const override { return LocalTimeAt(epochMilliseconds); }

    uint32_t Tick() const override { return static_cast<uint32_t>(static_cast<uint64_t>(Milliseconds(CLOCK_BOOTTIME))); }

    int64_t MonotonicMilliseconds() const override { return Milliseconds(CLOCK_MONOTONIC); }

    // The coarse clock keeps the time of the timer's last tick: no reading
    // of the hardware counter, a few nanoseconds where a precise read takes
    // some tens. It trails the precise one by a tick or so, by more when the
    // system skipped ticks (an idle or a paused machine).
    int64_t CoarseMonotonicMilliseconds() const override { return Milliseconds(CLOCK_MONOTONIC_COARSE); }

    void Sleep(uint32_t milliseconds) const override
    {
        timespec rest{};
        rest.tv_sec = static_cast<time_t>(milliseconds / 1000u);
        rest.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
        // Sleep the whole time even when a signal interrupts it.
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    }
};

} // namespace

const IClock& SystemClock()
{
    static const CSystemClock clock;
    return clock;
}

