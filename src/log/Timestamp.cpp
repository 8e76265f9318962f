#include "log/Timestamp.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "bytes/DecimalText.h"

namespace {

std::mutex g_sourceLock;
LocalTimeSource g_source; // empty: the real clock
// Whether g_source is set, so the real clock is read without the lock.
std::atomic<bool> g_hasSource{false};

// "%02d" of a number that mostly has two digits.
void AppendTwoDigits(std::string& text, int value)
{
    if (value >= 0 && value <= 99) {
        text += static_cast<char>('0' + value / 10);
        text += static_cast<char>('0' + value % 10);
    } else {
        AppendDecimal(text, value, 2, true);
    }
}

} // namespace

std::string FormatTimestamp(const LocalTime& time, const std::string& text)
{
    // "%02d/%02d/%2d %02d:%02d:%02d:%02d %s": the text is appended as it stands
    // (same bytes as %s, and a text holding a zero byte is kept whole).
    std::string stamp;
    stamp.reserve(24 + text.size());
    AppendTwoDigits(stamp, time.month);
    stamp += '/';
    AppendTwoDigits(stamp, time.day);
    stamp += '/';
    AppendDecimal(stamp, time.year, 2, false);
    stamp += ' ';
    AppendTwoDigits(stamp, time.hour);
    stamp += ':';
    AppendTwoDigits(stamp, time.minute);
    stamp += ':';
    AppendTwoDigits(stamp, time.second);
    stamp += ':';
    AppendTwoDigits(stamp, time.millisecond);
    stamp += ' ';
    stamp += text;
    return stamp;
}

std::string FormatIsoTimestamp(const LocalTime& time)
{
    std::string stamp;
    stamp.reserve(29);
    AppendDecimal(stamp, time.year, 4, true);
    stamp += '-';
    AppendDecimal(stamp, time.month, 2, true);
    stamp += '-';
    AppendDecimal(stamp, time.day, 2, true);
    stamp += 'T';
    AppendDecimal(stamp, time.hour, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.minute, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.second, 2, true);
    stamp += '.';
    AppendDecimal(stamp, time.millisecond, 3, true);
    const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
    stamp += time.utcOffsetMinutes < 0 ? '-' : '+';
    AppendDecimal(stamp, offset / 60, 2, true);
    stamp += ':';
    AppendDecimal(stamp, offset % 60, 2, true);
    return stamp;
}

LocalTime NowLocalTime()
{
    if (!g_hasSource.load(std::memory_order_acquire)) return ReadLocalTime();
    LocalTimeSource source;
    {
        std::lock_guard<std::mutex> guard(g_sourceLock);
        source = g_source;
    }
    return source ? source() : ReadLocalTime();
}

std::string StampText(const std::string& text)
{
    return FormatTimestamp(NowLocalTime(), text);
}

void SetLocalTimeSource(LocalTimeSource source)
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
    g_hasSource.store(static_cast<bool>(g_source), std::memory_order_release);
}
