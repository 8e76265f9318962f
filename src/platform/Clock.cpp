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

} // namespace

LocalTime ReadLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Every message of an exchange is stamped, most within the same second:
    // each thread keeps the local time of the last second it turned, which
    // stays the same for the whole of that second.
    thread_local time_t cachedSecond = -1;
    thread_local std::tm parts{};
    const time_t seconds = now.tv_sec;
    if (seconds != cachedSecond) {
        localtime_r(&seconds, &parts);
        cachedSecond = seconds;
    }

    return FromParts(parts, static_cast<int>(now.tv_nsec / 1000000));
}

int64_t ReadWallClockMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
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
    std::tm parts{};
    const time_t when = static_cast<time_t>(seconds);
    localtime_r(&when, &parts);
    return FromParts(parts, static_cast<int>(millisecond));
}

uint32_t ReadTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                  static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec rest{};
    rest.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    rest.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    // Sleep the whole time even when a signal interrupts it.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}
