#include "log/Timestamp.h"

#include <mutex>
#include <utility>

#include "bytes/DecimalText.h"

namespace {

std::mutex g_sourceLock;
LocalTimeSource g_source; // empty: the real clock

} // namespace

std::string FormatTimestamp(const LocalTime& time, const std::string& text)
{
    // "%02d/%02d/%2d %02d:%02d:%02d:%02d %s": the text is appended as it stands
    // (same bytes as %s, and a text holding a zero byte is kept whole).
    std::string stamp;
    stamp.reserve(24 + text.size());
    AppendDecimal(stamp, time.month, 2, true);
    stamp += '/';
    AppendDecimal(stamp, time.day, 2, true);
    stamp += '/';
    AppendDecimal(stamp, time.year, 2, false);
    stamp += ' ';
    AppendDecimal(stamp, time.hour, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.minute, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.second, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.millisecond, 2, true);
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
}
