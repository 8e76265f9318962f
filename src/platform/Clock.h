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
    // Minutes east of UTC of this local time (120 for UTC+02:00).
    int utcOffsetMinutes = 0;
};

// The program's clock: every stamp, every arrival time, the inactivity tick,
// every deadline of a wait and the Sleep of a request line read it. One object
// is passed down from where the program starts; the program uses
// SystemClock(), tests a fixed one (which may fix what is shown and the tick,
// while deadlines keep running on real time, since the sockets wait for real).
class IClock {
public:
    virtual ~IClock() = default;

    // Microseconds since 1970-01-01 00:00 UTC, read now.
    virtual int64_t EpochMicroseconds() const = 0;
    // The local time, with its offset from UTC, of an instant in milliseconds
    // since 1970-01-01 00:00 UTC.
    virtual LocalTime LocalAt(int64_t epochMilliseconds) const = 0;
    // Milliseconds since boot, suspended time included, cut to 32 bits.
    // Compare two ticks by unsigned subtraction; wrap-around is harmless.
    virtual uint32_t Tick() const = 0;
    // Milliseconds of a clock that never goes back, for deadlines.
    virtual int64_t MonotonicMilliseconds() const = 0;
    // The same clock read cheaply: never ahead of MonotonicMilliseconds(),
    // but behind it by a tick of the system's timer or more (when the system
    // skipped ticks), with no bound to count on. For idle times and for when
    // held texts go out, where a few milliseconds early does no harm; never
    // for a limit that must not end early. A clock of a test may simply give
    // the exact reading.
    virtual int64_t CoarseMonotonicMilliseconds() const { return MonotonicMilliseconds(); }
    // Blocks the calling thread for the given milliseconds.
    virtual void Sleep(uint32_t milliseconds) const = 0;

    int64_t EpochMilliseconds() const { return EpochMicroseconds() / 1000; }
    LocalTime LocalNow() const { return LocalAt(EpochMilliseconds()); }
};

// The real clock: CLOCK_REALTIME and the local time zone, CLOCK_BOOTTIME for
// the tick, CLOCK_MONOTONIC for deadlines (CLOCK_MONOTONIC_COARSE read
// cheaply). Thread-safe.
const IClock& SystemClock();
